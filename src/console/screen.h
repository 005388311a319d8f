#pragma once
// The text screen: an 80-column line with its column, on a terminal or on a
// redirected standard output. Output is collected here and sent out at every
// end of line on a terminal, whenever a few KiB are held, and before every
// wait (flush()): a key read from a terminal, a redirected input's next
// block, the music's waits, the busy delays and the end of the run. Keys are
// read through the screen for that reason. When standard output takes no
// more, the run ends there (RunEnd::output_lost) and nothing more is sent.
//
// On a terminal the screen keeps what it has shown as cells of 80-column
// lines (text/screen_cells.h), as the PC keeps its text memory, and the
// terminal is a view of them: when its window changes size or the process
// goes on after a stop, the visible rows are painted again from the cells at
// the next flush or key read, folded to the terminal's width, with the text
// window, the key label line (cut to the width) and the cursor where the
// next key lands. Whatever the terminal did with its rows meanwhile (folded
// them again, let a shell write over them) then no longer shows.

#include <cstddef>
#include <string>
#include <string_view>

#include <cstdint>

#include "console/before_wait.h"
#include "console/key_reader.h"
#include "platform/terminal.h"
#include "text/screen_cells.h"

namespace breltomi::console {

class Screen final : public BeforeWait {
 public:
  static constexpr int width = 80;
  // Output held at most before it is sent, whatever the input does.
  static constexpr std::size_t output_block = 4096;

  explicit Screen(platform::Terminal& terminal);
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  bool is_console() const { return console_; }
  // Whether keys come from a terminal (the output may still be redirected).
  bool keys_from_console() const { return terminal_.input_is_console(); }
  // The terminal's size as last seen; 25 x 80 on a redirection.
  platform::ScreenSize terminal_size() const { return size_; }

  // Characters printed on the current line: the 0-based position of the next
  // one. 0 to 80 on a console; on a redirection an 8-bit counter, which the
  // entry sets when it leaves the position elsewhere than after its text.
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
  // On a terminal, for the entry's echo: `moves` bring the terminal's cursor
  // to `column` of screen line `line` (numbered as cursor_line()), and a
  // character is written there.
  std::int64_t cursor_line() const { return cells_.cursor_line(); }
  void move_cursor(std::string_view moves, std::int64_t line, int column);
  void echo(char c);
  // Bytes for a redirected output that do not move the column: the echo of
  // keys typed at a terminal while the output goes to a pipe.
  void write_plain(std::string_view bytes);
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

  // Blanks the text window and the bottom row, homes the cursor and hides the
  // key labels. The first clear makes every row but the bottom one the
  // scrolling window.
  void clear();

 private:
  void write_pending();
  void send_when_full();
  void follow_terminal(const platform::TerminalChanges& changes);
  void repaint();
  void draw_key_labels();

  platform::Terminal& terminal_;
  bool console_;
  // Standard output took no more: what is printed is dropped.
  bool lost_ = false;
  int column_ = 0;
  std::string pending_;
  KeyReader keys_;
  platform::ScreenSize size_;
  bool labels_shown_ = false;
  bool window_set_ = false;
  // What the terminal shows, on a console.
  text::ScreenCells cells_;
};

}  // namespace breltomi::console
