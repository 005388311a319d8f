#pragma once
// Where printed items go on a line: the fit rule and the 14-column print
// zones, the same for the screen and for a file.

#include <optional>

namespace breltomi::text {

constexpr int print_zone_width = 14;

// In both, `width` is empty for a target without a line limit (channel 2).

// Whether an item of `length` characters starting at `column` first needs an
// end of line: it does not fit in what is left of the line, and the line is
// not empty.
bool item_needs_new_line(std::optional<int> width, int column, int length);

struct ZoneMove {
  bool new_line = false;  // an end of line instead of blanks
  int blanks = 0;
};

// What a comma does at `column`: blanks up to the next zone, or an end of line
// when no whole zone would be left after them.
ZoneMove zone_move(std::optional<int> width, int column);

}  // namespace breltomi::text
