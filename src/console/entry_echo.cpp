#include "console/entry_echo.h"

#include <algorithm>
#include <string>

#include "platform/terminal_sequences.h"
#include "text/screen_cells.h"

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
      start_line_(screen.cursor_line()),
      start_(screen.column()),
      at_{0, screen.column()} {}

EntryEcho::Place EntryEcho::place(std::size_t index, bool at_end) const {
  int p = start_ + static_cast<int>(index);
  if (at_end && p > 0 && p % Screen::width == 0) return {p / Screen::width - 1, Screen::width};
  return {p / Screen::width, p % Screen::width};
}

// On a terminal narrower than the 80-column line each line of the entry takes
// several terminal rows; the cursor moves are made in those rows. Every line
// of the entry but its last is full, so each takes the same rows.
EntryEcho::Place EntryEcho::physical(Place logical) const {
  const int w = std::clamp(screen_.terminal_size().columns, 1, Screen::width);
  const int folds = (Screen::width + w - 1) / w;
  const text::Fold f = text::fold(logical.column, w);
  return {logical.row * folds + f.row, f.column};
}

void EntryEcho::move_to(Place target) {
  if (target.row == at_.row && target.column == at_.column) return;
  const Place from = physical(at_);
  const Place to = physical(target);
  std::string moves = "\r";
  if (to.row < from.row) moves += platform::vt::cursor_up(from.row - to.row);
  // Line feeds rather than cursor-down: they scroll when the entry has just
  // grown onto a new line at the bottom of the window.
  for (int r = from.row; r < to.row; ++r) moves += '\n';
  if (to.column > 0) moves += platform::vt::cursor_right(to.column);
  at_ = target;
  screen_.move_cursor(moves, start_line_ + at_.row, at_.column);
}

void EntryEcho::write(char c) {
  if (at_.column >= Screen::width) {
    ++at_.row;
    at_.column = 0;
    screen_.move_cursor("\r\n", start_line_ + at_.row, 0);
  }
  screen_.echo(c);
  ++at_.column;
  // A narrow terminal would fold here only when the next character comes;
  // folding at once keeps the cursor where the moves above expect it.
  const int w = std::clamp(screen_.terminal_size().columns, 1, Screen::width);
  if (at_.column < Screen::width && at_.column % w == 0) {
    screen_.move_cursor("\r\n", start_line_ + at_.row, at_.column);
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
  move_to(place(line.cursor, line.cursor == text.size()));
}

void EntryEcho::finish(std::size_t index) {
  move_to(place(index, index == shown_.size()));
}

}  // namespace breltomi::console
