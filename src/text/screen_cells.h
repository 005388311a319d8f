#pragma once
// What the 80-column screen holds, as the PC keeps its text memory: lines of
// 80 cells, how far each has been written, and the cursor. Lines are numbered
// from the first ever made, so that a place keeps its number while the
// screen scrolls; the oldest lines beyond kept_lines are dropped. From this a
// terminal of any size can be painted again after it changed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace breltomi::text {

class ScreenCells {
 public:
  static constexpr int width = 80;
  // Enough for any terminal's rows.
  static constexpr std::size_t kept_lines = 512;

  struct Line {
    std::array<char, width> cells;
    int extent = 0;  // cells [0, extent) have been written; the rest are blank
    Line() { cells.fill(' '); }
  };

  ScreenCells();

  // Nothing on the screen: one empty line, the cursor at its start.
  void clear();

  // Writes `c` at the cursor, which moves on by one. At column 80 the cursor
  // first goes to the start of the next line.
  void put(char c);
  // The start of the next line, made when the cursor is on the last one.
  void new_line();
  // The cursor to `column` (0-80) of line `number`; lines below the last are
  // made, a number above the first stands for the first.
  void move_to(std::int64_t number, int column);

  std::int64_t cursor_line() const { return cursor_line_; }
  int cursor_column() const { return cursor_column_; }
  std::int64_t first_line() const { return first_; }
  std::int64_t last_line() const { return first_ + static_cast<std::int64_t>(lines_.size()) - 1; }
  const Line& line(std::int64_t number) const;

 private:
  Line& at(std::int64_t number);

  std::deque<Line> lines_;
  std::int64_t first_ = 0;
  std::int64_t cursor_line_ = 0;
  int cursor_column_ = 0;
};

// Where a column of an 80-column line falls on a terminal `terminal_width`
// columns wide that folds the line: the row within the line (from 0) and the
// column. Just after the last cell of a full line, on a terminal whose width
// divides 80, the place is on the line's last cell, where the terminal keeps
// its cursor.
struct Fold {
  int row;
  int column;
};
Fold fold(int column, int terminal_width);

// The rows a line takes on such a terminal: its written cells folded, and
// when the cursor is on it, room for the cursor's place too.
int folded_rows(const ScreenCells::Line& line, int terminal_width, const int* cursor_column);

}  // namespace breltomi::text
