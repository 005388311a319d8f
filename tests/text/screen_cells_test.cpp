/*
 * Pins a store of screen lines that keeps their numbers across clears, and the folding of those
 * lines onto a terminal of another width. Writing goes through the cursor, which moves along the
 * line and runs on to the next after column 79. The fold functions work from columns and extents
 * alone.
 */
#include "text/screen_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace breltomi::text {
namespace {

// Reads only up to the extent, so cells beyond it never show in a comparison.
std::string written(const ScreenCells& cells, std::int64_t n) {
  const ScreenCells::Line& line = cells.line(n);
  return std::string(line.cells.data(), static_cast<std::size_t>(line.extent));
}

void put(ScreenCells& cells, std::string_view text) {
  for (char c : text) cells.put(c);
}

TEST(ScreenCells, LinesKeepWhatWasWrittenWhereItWasWritten) {
  ScreenCells cells;
  put(cells, "abc");
  cells.new_line();
  put(cells, std::string(85, 'x'));  // runs on at column 80
  EXPECT_EQ(cells.first_line(), 0);
  EXPECT_EQ(cells.last_line(), 2);
  EXPECT_EQ(written(cells, 0), "abc");
  EXPECT_EQ(written(cells, 1), std::string(80, 'x'));
  EXPECT_EQ(written(cells, 2), "xxxxx");
  EXPECT_EQ(cells.cursor_line(), 2);
  EXPECT_EQ(cells.cursor_column(), 5);

  // Back into an earlier line: its cells are overwritten, its extent kept.
  cells.move_to(0, 1);
  put(cells, "Z");
  EXPECT_EQ(written(cells, 0), "aZc");
  cells.move_to(0, 10);
  put(cells, "!");
  // Writing at column 10 stretches the extent from 3 to 11, and the seven cells skipped read as
  // blanks.
  EXPECT_EQ(written(cells, 0), "aZc       !");
  // A new line from there is the next one, which exists already.
  cells.new_line();
  EXPECT_EQ(cells.cursor_line(), 1);
  EXPECT_EQ(cells.last_line(), 2);
  // Moving below the last line makes the lines between.
  cells.move_to(5, 3);
  EXPECT_EQ(cells.last_line(), 5);
  EXPECT_EQ(written(cells, 4), "");
}

TEST(ScreenCells, AClearKeepsTheNumberingAndTheOldestLinesGoFirst) {
  ScreenCells cells;
  put(cells, "before");
  cells.new_line();
  cells.clear();
  EXPECT_EQ(cells.first_line(), 2);
  EXPECT_EQ(cells.cursor_line(), 2);
  EXPECT_EQ(cells.cursor_column(), 0);
  EXPECT_EQ(written(cells, 2), "");
  for (std::size_t i = 0; i < ScreenCells::kept_lines + 10; ++i) {
    put(cells, std::to_string(i));
    cells.new_line();
  }
  EXPECT_EQ(cells.last_line() - cells.first_line() + 1,
            static_cast<std::int64_t>(ScreenCells::kept_lines));
  // Each pass ends with a new line, so the last line is empty and the last number stands one above
  // it.
  EXPECT_EQ(written(cells, cells.last_line() - 1), std::to_string(ScreenCells::kept_lines + 9));
}

TEST(Fold, ColumnsOnANarrowerTerminal) {
  struct Case {
    int column;
    int terminal_width;
    Fold fold;
  };
  // Column 80 lies past the last cell. At width 40 it would open a third row, so it becomes column
  // 79, which is row 1, column 39. At width 60 it falls on row 1 anyway and stays at column 20.
  const Case cases[] = {
      {0, 80, {0, 0}},    {79, 80, {0, 79}}, {80, 80, {0, 79}},  // after a full line: its last cell
      {80, 120, {0, 79}}, {59, 60, {0, 59}}, {60, 60, {1, 0}},  {80, 60, {1, 20}},
      {40, 40, {1, 0}},   {80, 40, {1, 39}}, {80, 30, {2, 20}}, {5, 1, {5, 0}},
  };
  for (const Case& c : cases) {
    const Fold f = fold(c.column, c.terminal_width);
    EXPECT_EQ(f.row, c.fold.row) << c.column << " at " << c.terminal_width;
    EXPECT_EQ(f.column, c.fold.column) << c.column << " at " << c.terminal_width;
  }
}

TEST(Fold, RowsALineTakes) {
  struct Case {
    int extent;
    int terminal_width;
    int cursor;  // -1: the cursor is elsewhere
    int rows;
  };
  // Rows are the extent divided by the width, rounded up, and at least one. The cursor can add to
  // that: on an empty line at width 40, column 79 is on the second row, so two are needed.
  const Case cases[] = {
      {0, 80, -1, 1},
      {80, 80, -1, 1},
      {80, 60, -1, 2},
      {80, 40, -1, 2},
      {80, 30, -1, 3},
      {30, 60, -1, 1},
      {60, 60, -1, 1},
      {60, 60, 60, 2},  // the cursor after a folded row stands on
                        // the next one
      {20, 60, 20, 1},
      {80, 60, 80, 2},
      {0, 40, 79, 2},
  };
  for (const Case& c : cases) {
    ScreenCells::Line line;
    line.extent = c.extent;
    // A null pointer says that the cursor is on another line.
    EXPECT_EQ(folded_rows(line, c.terminal_width, c.cursor < 0 ? nullptr : &c.cursor), c.rows)
        << c.extent << " at " << c.terminal_width << ", cursor " << c.cursor;
  }
}

}  // namespace
}  // namespace breltomi::text
