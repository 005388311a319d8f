/*
 * Turns numbers into text through snprintf and cuts pieces out of strings by 1-based position.
 */
#include "console/number_format.h"

#include <cstdio>

namespace breltomi::console {

// Placeholders until the exact format lands.
DecimalForm decimal_form(double, Precision) { return {}; }

std::string number_to_text(double value, Precision precision) {
  char buffer[64];
  // The space flag keeps a column for the sign: 5 gives " 5" and -5 gives "-5".
  std::snprintf(buffer, sizeof buffer, "% .*g", precision == Precision::single ? 7 : 16, value);
  return buffer;
}

std::string substring(std::string_view text, int start, int length) {
  if (length == 0 || start > static_cast<int>(text.size())) return {};
  return std::string(text.substr(start - 1, length));
}

}  // namespace breltomi::console
