#include "console/screen.h"

#include <algorithm>

#include "console/errors.h"
#include "platform/terminal_sequences.h"

namespace breltomi::console {

namespace vt = platform::vt;

namespace {

constexpr int function_keys = 10;
constexpr int label_width = Screen::width / function_keys;

// "1" to "10", each followed by its (empty) text in reverse video, eight
// columns a key as on the PC's label line, cut after `columns` columns.
std::string label_line(int columns) {
  std::string line;
  int used = 0;
  for (int key = 1; key <= function_keys && used < columns; ++key) {
    const std::string number = std::to_string(key);
    const int shown = std::min(static_cast<int>(number.size()), columns - used);
    line.append(number, 0, static_cast<std::size_t>(shown));
    used += shown;
    const int blanks = std::min(label_width - 1 - static_cast<int>(number.size()), columns - used);
    if (blanks > 0) {
      line += vt::reverse_video;
      line.append(static_cast<std::size_t>(blanks), ' ');
      line += vt::normal_video;
      used += blanks;
    }
    if (key < function_keys && used < columns) {
      line += ' ';
      ++used;
    }
  }
  return line;
}

}  // namespace

Screen::Screen(platform::Terminal& terminal)
    : terminal_(terminal),
      console_(terminal.output_is_console()),
      keys_(terminal, *this),
      size_(terminal.size()) {}

void Screen::put(char c) {
  if (!console_) {
    pending_ += c;
    column_ = (column_ + 1) & 0xFF;
    send_when_full();
    return;
  }
  if (column_ >= width) end_of_line();
  pending_ += c;
  cells_.put(c);
  column_ = cells_.cursor_column();
  send_when_full();
}

void Screen::put(std::string_view text) {
  for (char c : text) put(c);
}

void Screen::end_of_line() {
  pending_ += "\r\n";
  column_ = 0;
  if (console_) {
    cells_.new_line();
    flush();
  } else {
    send_when_full();
  }
}

void Screen::bell() {
  if (console_) pending_ += '\a';
}

void Screen::move_cursor(std::string_view moves, std::int64_t line, int column) {
  if (!console_) return;
  pending_ += moves;
  cells_.move_to(line, column);
  column_ = cells_.cursor_column();
}

void Screen::echo(char c) {
  if (!console_) return;
  pending_ += c;
  cells_.put(c);
  column_ = cells_.cursor_column();
}

void Screen::write_plain(std::string_view bytes) {
  if (console_) return;
  pending_ += bytes;
  send_when_full();
}

void Screen::send_when_full() {
  if (pending_.size() >= output_block) write_pending();
}

void Screen::write_pending() {
  if (pending_.empty()) return;
  if (lost_) {
    pending_.clear();
    return;
  }
  const std::optional<platform::OutputFailure> failure = terminal_.write(pending_);
  pending_.clear();
  if (failure) {
    lost_ = true;
    throw RunEnd::output_lost(failure->reason);
  }
}

void Screen::flush() {
  write_pending();
  const platform::TerminalChanges changes = terminal_.take_changes();
  if (!changes.any()) return;
  follow_terminal(changes);
  write_pending();
}

KeyResult Screen::read_key(int timeout_ms) {
  for (;;) {
    const KeyResult r = keys_.read(timeout_ms);
    if (r.status != KeyStatus::changed) return r;
    flush();
  }
}

platform::ReadResult Screen::read_byte() {
  for (;;) {
    flush();
    const platform::ReadResult r = terminal_.read_byte(-1);
    if (r.status != platform::ReadStatus::changed) return r;
  }
}

// A new size or a continue after a stop: whatever the terminal did with its
// rows meanwhile (a terminal that folds its rows anew on a new width, a
// shell that wrote over them and set its own scroll region), the visible
// rows are painted again.
void Screen::follow_terminal(const platform::TerminalChanges& changes) {
  const platform::ScreenSize old = size_;
  size_ = terminal_.size();
  if (!console_ || !window_set_) return;
  const bool resized = size_.rows != old.rows || size_.columns != old.columns;
  if (resized || changes.continued) repaint();
}

// The text window is every row but the bottom one. It shows the last lines
// of the cells that fit in it, each folded to the terminal's width, from its
// top when they do not fill it (as after a clear); the cursor's line is
// always among them, and the cursor goes where the next key lands.
void Screen::repaint() {
  const int rows = std::max(1, size_.rows);
  const int window = rows >= 2 ? rows - 1 : rows;
  const int w = std::clamp(size_.columns, 1, width);
  const std::int64_t cursor_line = cells_.cursor_line();
  const int cursor_column = cells_.cursor_column();
  const auto rows_of = [&](std::int64_t n) {
    return text::folded_rows(cells_.line(n), w, n == cursor_line ? &cursor_column : nullptr);
  };

  std::int64_t first = cells_.last_line();
  int used = rows_of(first);
  while (first > cells_.first_line() && used + rows_of(first - 1) <= window) {
    --first;
    used += rows_of(first);
  }
  first = std::min(first, cursor_line);

  pending_ += vt::whole_screen_scrolls;
  pending_ += vt::cursor_home;
  pending_ += vt::erase_screen;
  if (rows >= 2) pending_ += vt::scroll_region(1, window);
  int row = 1;
  int cursor_row = 1;
  for (std::int64_t n = first; n <= cells_.last_line() && row <= window; ++n) {
    const text::ScreenCells::Line& line = cells_.line(n);
    const int line_rows = rows_of(n);
    if (n == cursor_line) cursor_row = row;
    for (int part = 0; part < line_rows && row + part <= window; ++part) {
      const int from = part * w;
      const int to = std::min(line.extent, from + w);
      if (to <= from) continue;
      pending_ += vt::cursor_to(row + part, 1);
      pending_.append(line.cells.data() + from, static_cast<std::size_t>(to - from));
    }
    row += line_rows;
  }
  if (labels_shown_ && rows >= 2) draw_key_labels();
  const text::Fold at = text::fold(cursor_column, w);
  pending_ += vt::cursor_to(cursor_row + at.row, at.column + 1);
}

void Screen::draw_key_labels() {
  // Save the cursor, draw on the bottom row, come back.
  pending_ += vt::save_cursor;
  pending_ += vt::cursor_to(size_.rows, 1);
  pending_ += vt::erase_line;
  if (labels_shown_) pending_ += label_line(size_.columns);
  pending_ += vt::restore_cursor;
}

void Screen::show_key_labels(bool shown) {
  labels_shown_ = shown;
  if (!console_) return;
  terminal_.set_label_row(shown);
  draw_key_labels();
}

void Screen::clear() {
  labels_shown_ = false;
  column_ = 0;
  if (!console_) return;
  terminal_.set_label_row(false);
  cells_.clear();
  if (!window_set_) {
    size_ = terminal_.size();
    if (size_.rows >= 2) pending_ += vt::scroll_region(1, size_.rows - 1);
    window_set_ = true;
  }
  pending_ += vt::cursor_home;
  pending_ += vt::erase_screen;
  pending_ += vt::cursor_home;
  flush();
}

}  // namespace breltomi::console
