#pragma once
// The syntax of a typed number: decimals with blanks inside, 18 significant
// digits, D or E exponents, type marks, and &H / &O integers.

#include <optional>
#include <string_view>

namespace breltomi::text {

enum class ParseError { none, overflow, type_mismatch };

struct ParseResult {
  double value = 0;
  ParseError error = ParseError::none;
  // Index of the first non-blank character after the number and its mark;
  // equal to the line's length when nothing follows.
  std::size_t rest = 0;
};

ParseResult parse_number(std::string_view line);

}  // namespace breltomi::text
