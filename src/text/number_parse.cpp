#include "text/number_parse.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace breltomi::text {
namespace {

constexpr int max_significant_digits = 18;
constexpr int max_exponent = 32767;

// Blanks before a number and after it.
bool is_outer_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
// Blanks inside a decimal number, skipped wherever they stand.
bool is_inner_blank(char c) {
  return is_outer_blank(c) || c == '\r';
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t skip_outer_blanks(std::string_view line, std::size_t i) {
  while (i < line.size() && is_outer_blank(line[i])) ++i;
  return i;
}

// A decimal number read character by character with its blanks skipped.
class DecimalReader {
 public:
  DecimalReader(std::string_view line, std::size_t start) : line_(line), next_(start) {}

  // The next character that is not a blank, or '\0' at the end of the line.
  char peek() {
    while (next_ < line_.size() && is_inner_blank(line_[next_])) ++next_;
    return next_ < line_.size() ? line_[next_] : '\0';
  }
  void take() { ++next_; }
  std::size_t position() const { return next_; }

 private:
  std::string_view line_;
  std::size_t next_;
};

// A*10^k to the nearest double, A the padded digit string; nullopt on overflow.
// strtod rounds correctly, and the program never leaves the C locale, whose
// decimal point this text uses. (It is not std::from_chars: the library's
// floating-point reader needs the maths library, which the program then
// loads before its first prompt for this alone.)
std::optional<double> scaled_value(const std::string& digits, long long power) {
  const std::string text = digits + "e" + std::to_string(power);
  // Out of range below gives 0 or a subnormal, as it should; above, infinity.
  const double value = std::strtod(text.c_str(), nullptr);
  if (value > std::numeric_limits<double>::max()) return std::nullopt;
  return value;
}

ParseResult parse_decimal(std::string_view line, std::size_t start) {
  DecimalReader reader(line, start);
  bool negative = false;
  if (char c = reader.peek(); c == '+' || c == '-') {
    negative = c == '-';
    reader.take();
  }

  std::string digits;   // the first 18 significant digits
  long long point = 0;  // the value is 0.<significant digits> x 10^point
  bool any_significant = false;
  bool seen_point = false;
  bool plain_integer = true;  // sign and digits only
  for (;;) {
    const char c = reader.peek();
    if (is_digit(c)) {
      reader.take();
      if (c == '0' && !any_significant) {
        if (seen_point) --point;
        continue;
      }
      any_significant = true;
      if (digits.size() < max_significant_digits) digits += c;
      if (!seen_point) ++point;
    } else if (c == '.' && !seen_point) {
      reader.take();
      seen_point = true;
      plain_integer = false;
    } else {
      break;  // also a second point: it ends the number
    }
  }

  long long exponent = 0;
  if (const char c = upper(reader.peek()); c == 'E' || c == 'D') {
    reader.take();
    plain_integer = false;
    bool exponent_negative = false;
    if (const char s = reader.peek(); s == '+' || s == '-') {
      exponent_negative = s == '-';
      reader.take();
    }
    while (is_digit(reader.peek())) {
      exponent = std::min<long long>(exponent * 10 + (reader.peek() - '0'), max_exponent);
      reader.take();
    }
    if (exponent_negative) exponent = -exponent;
  }

  ParseResult result;
  if (any_significant) {
    digits.resize(max_significant_digits, '0');
    const std::optional<double> magnitude =
        scaled_value(digits, point - max_significant_digits + exponent);
    if (!magnitude) {
      result.error = ParseError::overflow;
    } else {
      result.value = negative ? -*magnitude : *magnitude;
    }
  }

  // A number out of range keeps that report whatever mark follows.
  const bool check_mark = result.error == ParseError::none;
  switch (reader.peek()) {
    case '#':
    case '!':
      reader.take();
      break;
    case '%':
      reader.take();
      if (check_mark && (!plain_integer || result.value < -32768 || result.value > 32767)) {
        result.error = ParseError::type_mismatch;
      }
      break;
    case '&':
      reader.take();
      if (check_mark &&
          (!plain_integer || result.value < -2147483648.0 || result.value > 2147483647.0)) {
        result.error = ParseError::type_mismatch;
      }
      break;
    default:
      break;
  }
  if (result.error != ParseError::none) result.value = 0;
  result.rest = skip_outer_blanks(line, reader.position());
  return result;
}

int digit_value(char c, int base) {
  const char u = upper(c);
  int value = 99;
  if (is_digit(u)) value = u - '0';
  if (u >= 'A' && u <= 'F') value = u - 'A' + 10;
  return value < base ? value : -1;
}

// &H, &O or a lone & with the digits of its base; no blanks inside.
ParseResult parse_radix(std::string_view line, std::size_t i) {
  ++i;  // the '&'
  int base = 8;
  if (i < line.size() && upper(line[i]) == 'H') {
    base = 16;
    ++i;
  } else if (i < line.size() && upper(line[i]) == 'O') {
    ++i;
  }
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
    negative = line[i] == '-';
    ++i;
  }
  std::uint64_t magnitude = 0;
  while (i < line.size()) {
    const int d = digit_value(line[i], base);
    if (d < 0) break;
    ++i;
    const std::uint64_t next = magnitude * static_cast<std::uint64_t>(base) + d;
    if (next > 0xFFFF'FFFF) break;  // the digit that would pass 32 bits is dropped
    magnitude = next;
  }

  const std::uint32_t pattern =
      negative ? static_cast<std::uint32_t>(-magnitude) : static_cast<std::uint32_t>(magnitude);
  const bool fits_32_bits = negative ? magnitude <= 0x8000'0000 : magnitude <= 0x7FFF'FFFF;
  const char mark = i < line.size() ? line[i] : '\0';

  ParseResult result;
  long long value = static_cast<std::int32_t>(pattern);
  if (pattern < 0x1'0000 && mark != '&') value = static_cast<std::int16_t>(pattern);
  result.value = static_cast<double>(value);
  switch (mark) {
    case '#':
    case '!':
      ++i;
      break;
    case '%':
      ++i;
      if (!fits_32_bits || value < -32768 || value > 32767)
        result.error = ParseError::type_mismatch;
      break;
    case '&':
      ++i;
      if (!fits_32_bits) result.error = ParseError::type_mismatch;
      break;
    default:
      break;
  }
  if (result.error != ParseError::none) result.value = 0;
  result.rest = skip_outer_blanks(line, i);
  return result;
}

}  // namespace

ParseResult parse_number(std::string_view line) {
  const std::size_t start = skip_outer_blanks(line, 0);
  if (start < line.size() && line[start] == '&') return parse_radix(line, start);
  return parse_decimal(line, start);
}

}  // namespace breltomi::text
