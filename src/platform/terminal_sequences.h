#pragma once
// The control sequences the program writes to a terminal, named once. They
// are the VT100 ones (ECMA-48 with DEC's cursor save and index), which every
// terminal in use understands, so no terminal description is looked up; a
// dumb terminal (TERM=dumb) is sent none (Terminal::output_is_console).

#include <string>
#include <string_view>

namespace breltomi::platform::vt {

// Written with octal escapes: a hex escape would take the letter after it.
inline constexpr std::string_view save_cursor = "\0337";
inline constexpr std::string_view restore_cursor = "\0338";
// Down a row in the same column, scrolling at the bottom margin.
inline constexpr std::string_view index_down = "\033D";
inline constexpr std::string_view cursor_home = "\033[H";
inline constexpr std::string_view cursor_up_one = "\033[A";
inline constexpr std::string_view erase_screen = "\033[2J";
// From the cursor to the end of the screen.
inline constexpr std::string_view erase_below = "\033[J";
inline constexpr std::string_view erase_line = "\033[2K";
// The whole screen scrolls again; the cursor goes home.
inline constexpr std::string_view whole_screen_scrolls = "\033[r";
inline constexpr std::string_view show_cursor = "\033[?25h";
inline constexpr std::string_view reverse_video = "\033[7m";
inline constexpr std::string_view normal_video = "\033[m";

inline std::string cursor_up(int rows) {
  return "\033[" + std::to_string(rows) + "A";
}
inline std::string cursor_right(int columns) {
  return "\033[" + std::to_string(columns) + "C";
}
// Row and column from 1.
inline std::string cursor_to(int row, int column) {
  return "\033[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}
// Rows `top` to `bottom` (from 1) scroll; the cursor goes home.
inline std::string scroll_region(int top, int bottom) {
  return "\033[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
}

// What a terminal is given back with: the whole screen scrolling and the
// cursor visible, where it was; the second also blanks the bottom row, where
// the key label line was shown (a row past the last is the last). A signal
// handler writes them, so they are constants.
inline constexpr char give_back[] = "\0337\033[r\0338\033[?25h";
inline constexpr char give_back_clearing_bottom_row[] =
    "\0337\033[r\033[999;1H\033[2K\0338\033[?25h";

}  // namespace breltomi::platform::vt
