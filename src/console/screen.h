#pragma once
// The text screen: an 80-column line with its column, on a terminal or on a
// redirected standard output. Output is collected here and sent out at every
// end of line on a terminal and, on both, before every wait (flush()): a read
// of keys that has to wait, the music's waits, the busy delays and the end of
// the run. Keys are read through the screen for that reason. The screen also
// follows the terminal when its window changes size or the process goes on
// after a stop: the text window, the key label line and the entry being
// edited are set up again at the next flush or key read.

#include <string>
#include <string_view>

#include "console/before_wait.h"
#include "console/key_reader.h"
#include "platform/terminal.h"

namespace breltomi::console {

// Something drawn relative to the cursor that has to be drawn again when the
// terminal's width changes: the entry being edited.
class WidthFollower {
 public:
  // The terminal is now `columns` wide; the cursor is on the row it was on.
  virtual void terminal_resized(int columns) = 0;

 protected:
  ~WidthFollower() = default;
};

class Screen final : public BeforeWait {
 public:
  static constexpr int width = 80;

  explicit Screen(platform::Terminal& terminal);
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  bool is_console() const { return console_; }
  // The terminal's size as last seen; 25 x 80 on a redirection.
  platform::ScreenSize terminal_size() const { return size_; }

  // Characters printed on the current line: the 0-based position of the next
  // one. 0 to 80 on a console; on a redirection an 8-bit counter.
  int column() const { return column_; }
  void set_column(int column) { column_ = column; }

  // One printable character. On a console a character arriving at column 80
  // first moves to the next line.
  void put(char c);
  void put(std::string_view text);
  // Column 0 of the next line (CR LF on a redirection). On a terminal the
  // line is sent out.
  void end_of_line();
  // The console bell; nothing on a redirection.
  void bell();
  // Bytes for the terminal that do not move the column: cursor moves and
  // the like. The caller keeps the column right.
  void write_control(std::string_view bytes);
  // Sends what is buffered to the terminal, and acts on the terminal's
  // changes. Writes nothing when nothing is buffered or changed.
  void flush();
  // Before any wait of the program: flush().
  void before_wait() override { flush(); }

  // Reads one key (timeout_ms as KeyReader::read); what is buffered is sent
  // first when the read has to wait. Changes of the terminal are acted on
  // meanwhile and never end the read.
  KeyResult read_key(int timeout_ms);
  // Sends what is buffered, then reads one byte of a redirected input, waiting.
  platform::ReadResult read_byte();
  // Drops every key typed ahead.
  void discard_typed_ahead() { keys_.discard_typed_ahead(); }

  // The function-key label line on the bottom row of the terminal, outside
  // the text window.
  bool key_labels_shown() const { return labels_shown_; }
  void show_key_labels(bool shown);

  // The entry being edited, told of a new terminal width; nullptr for none.
  void set_width_follower(WidthFollower* follower) { follower_ = follower; }
  WidthFollower* width_follower() const { return follower_; }

  // Blanks the text window and the bottom row, homes the cursor and hides the
  // key labels. The first clear makes every row but the bottom one the
  // scrolling window.
  void clear();

 private:
  void write_pending();
  void follow_terminal(const platform::TerminalChanges& changes);
  void set_text_window();
  void draw_key_labels();

  platform::Terminal& terminal_;
  bool console_;
  int column_ = 0;
  std::string pending_;
  KeyReader keys_;
  platform::ScreenSize size_;
  bool labels_shown_ = false;
  bool window_set_ = false;
  WidthFollower* follower_ = nullptr;
};

}  // namespace breltomi::console
