#include "console/screen.h"

#include "platform/terminal_sequences.h"

namespace breltomi::console {

namespace vt = platform::vt;

namespace {

constexpr int function_keys = 10;
constexpr int label_width = Screen::width / function_keys;

// "1" to "10", each followed by its (empty) text in reverse video, eight
// columns a key as on the PC's label line.
std::string label_line() {
  std::string line;
  for (int key = 1; key <= function_keys; ++key) {
    std::string number = std::to_string(key);
    line += number;
    line += vt::reverse_video;
    line.append(static_cast<std::size_t>(label_width - 1) - number.size(), ' ');
    line += vt::normal_video;
    if (key < function_keys) line += ' ';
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
  if (console_) flush();
}

void Screen::bell() {
  if (console_) pending_ += '\a';
}

void Screen::write_control(std::string_view bytes) {
  if (console_) pending_ += bytes;
}

void Screen::write_pending() {
  if (pending_.empty()) return;
  terminal_.write(pending_);
  pending_.clear();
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

// The terminal keeps what it shows where it was (a terminal that refolds its
// rows on a new width is not followed), but a new size resets its scroll
// region and may leave the cursor on the bottom row or the label line
// anywhere below it. Nothing printed is written again.
void Screen::follow_terminal(const platform::TerminalChanges& changes) {
  const platform::ScreenSize old = size_;
  size_ = terminal_.size();
  if (!console_ || !window_set_) return;
  const bool resized = size_.rows != old.rows || size_.columns != old.columns;
  if (!resized && !changes.continued) return;
  // The whole screen scrolls; then the cursor leaves the bottom row, which
  // scrolls the screen up by a row when it was on it.
  pending_ += vt::save_cursor;
  pending_ += vt::whole_screen_scrolls;
  pending_ += vt::restore_cursor;
  pending_ += vt::index_down;
  pending_ += vt::cursor_up_one;
  if (resized && labels_shown_) {
    // The old label line is below the cursor's row, where only blank rows
    // and the entry being edited (drawn again below) can be.
    pending_ += vt::save_cursor;
    pending_ += vt::index_down;
    pending_ += '\r';
    pending_ += vt::erase_below;
    pending_ += vt::restore_cursor;
  }
  set_text_window();
  if (resized && follower_ != nullptr) follower_->terminal_resized(size_.columns);
  if (labels_shown_) draw_key_labels();
}

// Every row but the bottom one scrolls; the cursor stays where it is.
void Screen::set_text_window() {
  if (size_.rows < 2) return;
  pending_ += vt::save_cursor;
  pending_ += vt::scroll_region(1, size_.rows - 1);
  pending_ += vt::restore_cursor;
}

void Screen::draw_key_labels() {
  // Save the cursor, draw on the bottom row, come back.
  pending_ += vt::save_cursor;
  pending_ += vt::cursor_to(size_.rows, 1);
  pending_ += vt::erase_line;
  if (labels_shown_) pending_ += label_line();
  pending_ += vt::restore_cursor;
}

void Screen::show_key_labels(bool shown) {
  labels_shown_ = shown;
  if (console_) draw_key_labels();
}

void Screen::clear() {
  labels_shown_ = false;
  column_ = 0;
  if (!console_) return;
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
