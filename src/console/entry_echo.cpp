#include "console/entry_echo.h"

#include <algorithm>

#include "platform/terminal_sequences.h"

namespace breltomi::console {
namespace {

// Shown in place of bytes a terminal would take as controls or as parts of
// multi-byte characters, so that every byte of the entry takes one column.
char visible(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x20 && u < 0x7F ? c : '?';
}

}  // namespace

EntryEcho::EntryEcho(Screen& screen)
    : screen_(screen),
      start_(screen.column()),
      terminal_width_(std::clamp(screen.terminal_size().columns, 1, Screen::width)),
      at_{0, screen.column()} {
  screen_.set_width_follower(this);
}

EntryEcho::~EntryEcho() {
  if (screen_.width_follower() == this) screen_.set_width_follower(nullptr);
}

EntryEcho::Place EntryEcho::place(std::size_t index, bool at_end) const {
  int p = start_ + static_cast<int>(index);
  if (at_end && p > 0 && p % Screen::width == 0) return {p / Screen::width - 1, Screen::width};
  return {p / Screen::width, p % Screen::width};
}

// On a terminal narrower than the 80-column line each line of the entry takes
// several terminal rows; the cursor moves are made in those rows.
EntryEcho::Place EntryEcho::physical(Place logical) const {
  const int folds = (Screen::width + terminal_width_ - 1) / terminal_width_;
  int column = logical.column;
  // Just after the last character of a full line the cursor stands past it.
  if (column == Screen::width && Screen::width % terminal_width_ == 0) column -= 1;
  return {logical.row * folds + column / terminal_width_, column % terminal_width_};
}

void EntryEcho::move_to(Place target) {
  if (target.row == at_.row && target.column == at_.column) return;
  const Place from = physical(at_);
  const Place to = physical(target);
  screen_.write_control("\r");
  if (to.row < from.row) {
    screen_.write_control(platform::vt::cursor_up(from.row - to.row));
  }
  // Line feeds rather than cursor-down: they scroll when the entry has just
  // grown onto a new line at the bottom of the window.
  for (int r = from.row; r < to.row; ++r) screen_.write_control("\n");
  if (to.column > 0) screen_.write_control(platform::vt::cursor_right(to.column));
  at_ = target;
}

void EntryEcho::write(char c) {
  if (at_.column >= Screen::width) {
    screen_.write_control("\r\n");
    ++at_.row;
    at_.column = 0;
  }
  screen_.write_control(std::string_view(&c, 1));
  ++at_.column;
  // A narrow terminal would fold here only when the next character comes;
  // folding now keeps the cursor where the moves above expect it.
  if (at_.column < Screen::width && at_.column % terminal_width_ == 0) {
    screen_.write_control("\r\n");
  }
}

void EntryEcho::show(const text::EntryLine& line) {
  const std::string& text = line.text;
  std::size_t first = 0;
  while (first < text.size() && first < shown_.size() && text[first] == shown_[first]) ++first;
  std::size_t drawn = std::max(text.size(), shown_.size());
  if (first < drawn) {
    move_to(place(first, true));
    for (std::size_t i = first; i < drawn; ++i) write(i < text.size() ? visible(text[i]) : ' ');
  }
  shown_ = text;
  cursor_ = line.cursor;
  move_to(place(line.cursor, line.cursor == text.size()));
}

void EntryEcho::finish(std::size_t index) {
  move_to(place(index, index == shown_.size()));
  screen_.set_column(at_.column);
  if (screen_.width_follower() == this) screen_.set_width_follower(nullptr);
}

// The terminal keeps its rows as they were, so the entry's first line is as
// many rows above the cursor as before. From there the entry is drawn again
// in the new width, over whatever the old folding left below it.
void EntryEcho::terminal_resized(int columns) {
  const int rows_above = physical(at_).row;
  screen_.write_control("\r");
  if (rows_above > 0) screen_.write_control(platform::vt::cursor_up(rows_above));
  terminal_width_ = std::clamp(columns, 1, Screen::width);
  at_ = {0, 0};
  move_to(place(0, shown_.empty()));
  screen_.write_control(platform::vt::erase_below);
  text::EntryLine line{std::move(shown_), cursor_, false};
  shown_.clear();
  show(line);
}

}  // namespace breltomi::console
