#pragma once
// The number format: a sign position, up to 7 (single) or 16 (double)
// significant digits, no zero before the decimal point, E or D exponents.

#include <string>
#include <string_view>

namespace breltomi::text {

enum class Precision { single, double_ };

struct DecimalForm {
  bool negative = false;
  std::string digits;  // "0" for zero; no leading or trailing zero otherwise
  int exponent = 0;    // magnitude = digits (read as an integer) x 10^exponent
};

// `value` holds a double, or a single widened to double (exact).
DecimalForm decimal_form(double value, Precision precision);

// The sign position ("-" or a blank) followed by the body; no trailing blank.
std::string number_to_text(double value, Precision precision);

}  // namespace breltomi::text
