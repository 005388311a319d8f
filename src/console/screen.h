#pragma once
// The text screen: an 80-column line with its column, on a terminal or on a
// redirected standard output.

#include <string>

#include "platform/terminal.h"

namespace breltomi::console {

class Screen {
 public:
  static constexpr int width = 80;

  explicit Screen(platform::Terminal& terminal);

  bool is_console() const { return console_; }
  platform::Terminal& terminal() { return terminal_; }

  // Characters printed on the current line: the 0-based position of the next
  // one. 0 to 80 on a console; on a redirection an 8-bit counter.
  int column() const { return column_; }
  void set_column(int column) { column_ = column; }

  // One printable character. On a console a character arriving at column 80
  // first moves to the next line.
  void put(char c);
  void put(std::string_view text);
  // Column 0 of the next line (CR LF on a redirection).
  void end_of_line();
  // The console bell; nothing on a redirection.
  void bell();
  // Sends what is buffered to the terminal. Called before every wait for input.
  void flush();

 private:
  platform::Terminal& terminal_;
  bool console_;
  int column_ = 0;
  std::string pending_;
};

// Blanks the text window and the bottom row and homes the cursor; nothing is
// written to a redirected standard output.
void clear_screen();

}  // namespace breltomi::console
