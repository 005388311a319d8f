#include "console/screen.h"

#include "console/console.h"

namespace breltomi::console {

Screen::Screen(platform::Terminal& terminal)
    : terminal_(terminal), console_(terminal.output_is_console()) {}

void Screen::put(char c) {
  if (console_ && column_ >= width) end_of_line();
  pending_ += c;
  column_ = console_ ? column_ + 1 : (column_ + 1) & 0xFF;
}

void Screen::put(std::string_view text) {
  for (char c : text) put(c);
}

void Screen::end_of_line() {
  pending_ += "\r\n";
  column_ = 0;
}

void Screen::bell() {
  if (console_) pending_ += '\a';
}

void Screen::flush() {
  if (pending_.empty()) return;
  terminal_.write(pending_);
  pending_.clear();
}

void clear_screen() {
  Screen& screen = console().screen;
  if (!screen.is_console()) return;
  screen.flush();
  screen.terminal().write("\x1b[H\x1b[2J");
  screen.set_column(0);
}

}  // namespace breltomi::console
