/*
 * Pins two layout decisions for printed items: whether an item must start on a new line, and how
 * far a move to the next print zone goes. Both take the current column and an optional width, and
 * without a width neither asks for a new line.
 */
#include "text/print_layout.h"

#include <gtest/gtest.h>

#include <optional>

namespace breltomi::text {
namespace {

constexpr std::optional<int> screen_width = 80;
constexpr std::optional<int> no_width = std::nullopt;

TEST(PrintLayout, FitRule) {
  struct Case {
    std::optional<int> width;
    int column;
    int length;
    bool new_line;
  };
  // An item moves when column plus length passes the width: 61 + 19 is 80 and stays, 62 + 19 is 81
  // and moves.
  const Case cases[] = {
      {screen_width, 0, 200, false},  // a long item at column 0 is written where it is
      {screen_width, 61, 19, false},  // ends exactly at column 80
      {screen_width, 62, 19, true},  {screen_width, 80, 1, true},
      {screen_width, 80, 0, false},                                // the empty item never moves
      {screen_width, 77, 19, true},  {screen_width, 90, 1, true},  // redirected, past 80
      {no_width, 200, 500, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(item_needs_new_line(c.width, c.column, c.length), c.new_line)
        << c.column << " " << c.length;
  }
}

TEST(PrintLayout, ZoneMoves) {
  struct Case {
    std::optional<int> width;
    int column;
    bool new_line;
    int blanks;
  };
  // Zones are 14 columns wide, so column 19 needs 9 blanks to reach 28. From 56 the next zone
  // would run from 70 to 84, past column 80, hence the new line.
  const Case cases[] = {
      {screen_width, 0, false, 14}, {screen_width, 3, false, 11}, {screen_width, 14, false, 14},
      {screen_width, 19, false, 9}, {screen_width, 55, false, 1}, {screen_width, 56, true, 0},
      {screen_width, 69, true, 0},  {screen_width, 80, true, 0},  {no_width, 56, false, 14},
      {no_width, 75, false, 9},     {no_width, 255, false, 11},
  };
  for (const Case& c : cases) {
    const ZoneMove move = zone_move(c.width, c.column);
    EXPECT_EQ(move.new_line, c.new_line) << c.column;
    EXPECT_EQ(move.blanks, c.blanks) << c.column;
  }
}

}  // namespace
}  // namespace breltomi::text
