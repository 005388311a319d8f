#pragma once
// The text screen: an 80-column line with its column, on a terminal or on a
// redirected standard output. Output is collected here and sent to the
// terminal before every read of input; keys are read through the screen for
// that reason.

#include <string>
#include <string_view>

#include "console/keys.h"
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
  // Bytes for the terminal that do not move the column: cursor moves and
  // the like. The caller keeps the column right.
  void write_control(std::string_view bytes);
  // Sends what is buffered to the terminal. Called before every wait for input.
  void flush();

  // Sends what is buffered, then reads one key (timeout_ms as KeyReader::read).
  KeyResult read_key(int timeout_ms);
  // Drops every key typed ahead.
  void discard_typed_ahead() { keys_.discard_typed_ahead(); }

  // The function-key label line on the bottom row of the terminal, outside
  // the text window.
  bool key_labels_shown() const { return labels_shown_; }
  void show_key_labels(bool shown);

  // Blanks the text window and the bottom row, homes the cursor and hides the
  // key labels. The first clear makes every row but the bottom one the
  // scrolling window.
  void clear();

 private:
  platform::Terminal& terminal_;
  bool console_;
  int column_ = 0;
  std::string pending_;
  KeyReader keys_;
  bool labels_shown_ = false;
  bool window_set_ = false;
};

// Blanks the text window and the bottom row and homes the cursor; nothing is
// written to a redirected standard output.
void clear_screen();

}  // namespace breltomi::console
