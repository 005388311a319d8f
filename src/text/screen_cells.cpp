/*
 * Keeps lines in a deque whose front has number first_, so a line's index is its number less
 * first_. Writing and line ends advance through move_to, which makes missing lines and drops the
 * oldest.
 */
#include "text/screen_cells.h"

#include <algorithm>

namespace breltomi::text {

ScreenCells::ScreenCells() {
  lines_.emplace_back();
}

void ScreenCells::clear() {
  // Must come before lines_ is emptied, since last_line() depends on its size.
  first_ = last_line() + 1;
  lines_.clear();
  lines_.emplace_back();
  cursor_line_ = first_;
  cursor_column_ = 0;
}

ScreenCells::Line& ScreenCells::at(std::int64_t number) {
  return lines_[static_cast<std::size_t>(number - first_)];
}

const ScreenCells::Line& ScreenCells::line(std::int64_t number) const {
  number = std::clamp(number, first_, last_line());
  return lines_[static_cast<std::size_t>(number - first_)];
}

void ScreenCells::put(char c) {
  if (cursor_column_ >= width) new_line();
  Line& line = at(cursor_line_);
  line.cells[static_cast<std::size_t>(cursor_column_)] = c;
  ++cursor_column_;
  line.extent = std::max(line.extent, cursor_column_);
}

void ScreenCells::new_line() {
  move_to(cursor_line_ + 1, 0);
}

void ScreenCells::move_to(std::int64_t number, int column) {
  number = std::max(number, first_);
  while (number > last_line()) {
    lines_.emplace_back();
    if (lines_.size() > kept_lines) {
      lines_.pop_front();
      // Goes up with each dropped line, so the remaining lines keep their numbers.
      ++first_;
    }
  }
  cursor_line_ = std::max(number, first_);
  cursor_column_ = std::clamp(column, 0, width);
}

Fold fold(int column, int terminal_width) {
  const int w = std::clamp(terminal_width, 1, ScreenCells::width);
  // Column 80 gives row 0, column 79 at width 80, but row 1, column 20 at width 60.
  if (column == ScreenCells::width && ScreenCells::width % w == 0) column -= 1;
  return {column / w, column % w};
}

int folded_rows(const ScreenCells::Line& line, int terminal_width, const int* cursor_column) {
  const int w = std::clamp(terminal_width, 1, ScreenCells::width);
  int rows = std::max(1, (line.extent + w - 1) / w);
  // With 60 cells written at width 60, a cursor at column 60 needs a second row.
  if (cursor_column != nullptr) rows = std::max(rows, fold(*cursor_column, w).row + 1);
  return rows;
}

}  // namespace breltomi::text
