#pragma once
// print_number and print_text: every line the program shows, and every line of
// E.TXT, goes through these two with an explicit separator after each item.

#include <optional>
#include <string_view>

#include "console/number_format.h"

namespace breltomi::console {

enum class PrintTarget { screen, channel_2 };

enum class PrintSep {
  semicolon,    // the next item follows directly
  comma,        // the next item starts in the next 14-column print zone
  end_of_line,  // the target's end of line
};

void print_number(PrintTarget target, double value, Precision precision, PrintSep sep);
void print_text(PrintTarget target, std::string_view text, PrintSep sep);

// The layout decisions, shared by both targets. `width` is empty for a target
// without a line limit (channel 2).
constexpr int print_zone_width = 14;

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

}  // namespace breltomi::console
