/*
 * Both decisions are plain arithmetic on a column; nothing is printed here.
 */
#include "text/print_layout.h"

namespace breltomi::text {

bool item_needs_new_line(std::optional<int> width, int column, int length) {
  return width && column != 0 && length > *width - column;
}

ZoneMove zone_move(std::optional<int> width, int column) {
  const int blanks = print_zone_width - column % print_zone_width;
  // At width 80, column 55 gives one blank, column 56 a new line.
  if (width && blanks + print_zone_width > *width - column) return {column != 0, 0};
  return {false, blanks};
}

}  // namespace breltomi::text
