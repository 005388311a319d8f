#include "console/screen.h"

#include "console/console.h"

namespace breltomi::console {
namespace {

constexpr int kFunctionKeys = 10;
constexpr int kLabelWidth = Screen::width / kFunctionKeys;

// "1" to "10", each followed by its (empty) text in reverse video, eight
// columns a key as on the PC's label line.
std::string label_line() {
  std::string line;
  for (int key = 1; key <= kFunctionKeys; ++key) {
    std::string number = std::to_string(key);
    line += number;
    line += "\x1b[7m";
    line.append(static_cast<std::size_t>(kLabelWidth - 1) - number.size(), ' ');
    line += "\x1b[m";
    if (key < kFunctionKeys) line += ' ';
  }
  return line;
}

}  // namespace

Screen::Screen(platform::Terminal& terminal)
    : terminal_(terminal), console_(terminal.output_is_console()), keys_(terminal) {}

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

void Screen::write_control(std::string_view bytes) {
  if (console_) pending_ += bytes;
}

void Screen::flush() {
  if (pending_.empty()) return;
  terminal_.write(pending_);
  pending_.clear();
}

KeyResult Screen::read_key(int timeout_ms) {
  flush();
  return keys_.read(timeout_ms);
}

void Screen::show_key_labels(bool shown) {
  labels_shown_ = shown;
  if (!console_) return;
  int bottom = terminal_.size().rows;
  // Save the cursor, draw on the bottom row, come back.
  pending_ +=
      "\x1b"
      "7\x1b[" +
      std::to_string(bottom) + ";1H\x1b[2K";
  if (shown) pending_ += label_line();
  pending_ +=
      "\x1b"
      "8";
}

void Screen::clear() {
  labels_shown_ = false;
  column_ = 0;
  if (!console_) return;
  if (!window_set_) {
    int rows = terminal_.size().rows;
    if (rows >= 2) pending_ += "\x1b[1;" + std::to_string(rows - 1) + "r";
    window_set_ = true;
  }
  pending_ += "\x1b[H\x1b[2J\x1b[H";
  flush();
}

void clear_screen() {
  console().screen.clear();
}

}  // namespace breltomi::console
