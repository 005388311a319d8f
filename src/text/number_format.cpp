#include "text/number_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace breltomi::text {
namespace {

constexpr int double_digits = 16;

// Enough fraction digits for the exact decimal expansion of any double: the
// longest one has 767 significant digits.
constexpr int exact_precision = 780;

int significant_digits(Precision precision) {
  return precision == Precision::single ? 7 : 16;
}

// The 16th digit is raised when the remainder beyond it, as a fraction of one
// unit, is at least 1 - 922e16 / 2^64 = (2^64 - 922e16) / 2^64. The fraction
// has a power-of-two denominator, so its decimal expansion ends after 64
// digits; these are they, built once by multiplying the numerator by 5^64.
std::string make_round_up_threshold() {
  // 2^64 - 922 * 10^16, least significant digit first.
  std::string_view numerator = "9226744073709551616";
  std::string digits(numerator.rbegin(), numerator.rend());
  for (int i = 0; i < 64; ++i) {
    int carry = 0;
    for (char& d : digits) {
      int product = (d - '0') * 5 + carry;
      d = static_cast<char>('0' + product % 10);
      carry = product / 10;
    }
    while (carry != 0) {
      digits += static_cast<char>('0' + carry % 10);
      carry /= 10;
    }
  }
  // numerator * 5^64 / 10^64: pad to the 64 places after the point.
  digits.resize(64, '0');
  return std::string(digits.rbegin(), digits.rend());
}

const std::string& round_up_threshold() {
  static const std::string threshold = make_round_up_threshold();
  return threshold;
}

// True when the fraction 0.<remainder> is at least the threshold fraction.
bool remainder_rounds_up(std::string_view remainder) {
  const std::string& threshold = round_up_threshold();
  for (std::size_t i = 0; i < threshold.size(); ++i) {
    char d = i < remainder.size() ? remainder[i] : '0';
    if (d != threshold[i]) return d > threshold[i];
  }
  return true;  // equal in every place of the threshold: at least it
}

// Adds one to a string of decimal digits; false when it carried out of the
// first digit (the string is then all zeros).
bool increment_digits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return true;
    }
    *it = '0';
  }
  return false;
}

void drop_trailing_zeros(DecimalForm& form) {
  std::size_t last = form.digits.find_last_not_of('0');
  std::size_t dropped = form.digits.size() - (last + 1);
  form.digits.resize(last + 1);
  form.exponent += static_cast<int>(dropped);
}

DecimalForm non_finite_form(double value) {
  DecimalForm form;
  form.negative = std::signbit(value);
  form.exponent = -4;
  if (std::isinf(value)) {
    form.digits = "1#INF";
  } else {
    // The arithmetic unit's default not-a-number: sign set, top fraction bit only.
    constexpr std::uint64_t indefinite = 0xFFF8'0000'0000'0000;
    form.digits = std::bit_cast<std::uint64_t>(value) == indefinite ? "1#IND" : "1#NAN";
  }
  return form;
}

// 16 significant digits of a finite non-zero magnitude: floor(m * 10^(16-e) + c)
// decided on the exact decimal expansion of m.
DecimalForm sixteen_digit_form(double magnitude) {
  // printf's conversion is exact, in the C locale the program keeps. (Not
  // std::to_chars: the library's floating-point writer needs the maths
  // library, which the program would then load before its first prompt.)
  char buffer[exact_precision + 16];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*e", exact_precision, magnitude);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) std::abort();
  std::string_view text(buffer, static_cast<std::size_t>(length));
  // text is "d.ddd...de<sign><digits>".
  std::size_t e_pos = text.find('e');
  int decimal_exponent = 0;
  std::from_chars(text.data() + e_pos + (text[e_pos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  decimal_exponent);
  std::string expansion;
  expansion.reserve(e_pos);
  expansion += text[0];
  expansion.append(text.substr(2, e_pos - 2));

  DecimalForm form;
  int e = decimal_exponent + 1;  // 10^(e-1) <= m < 10^e
  form.digits = expansion.substr(0, double_digits);
  if (remainder_rounds_up(std::string_view(expansion).substr(double_digits)) &&
      !increment_digits(form.digits)) {
    form.digits = "1" + std::string(double_digits - 1, '0');
    ++e;
  }
  form.exponent = e - double_digits;
  drop_trailing_zeros(form);
  return form;
}

// Rounds to at most `limit` digits, ties upward on the digit string.
void limit_digits(DecimalForm& form, int limit) {
  if (static_cast<int>(form.digits.size()) <= limit) return;
  bool round_up = form.digits[limit] >= '5';
  form.exponent += static_cast<int>(form.digits.size()) - limit;
  form.digits.resize(limit);
  if (round_up && !increment_digits(form.digits)) {
    form.digits = "1";
    form.exponent += limit;
  }
  drop_trailing_zeros(form);
}

}  // namespace

DecimalForm decimal_form(double value, Precision precision) {
  if (value == 0) return {false, "0", 0};
  if (!std::isfinite(value)) return non_finite_form(value);
  DecimalForm form = sixteen_digit_form(std::fabs(value));
  form.negative = value < 0;
  limit_digits(form, significant_digits(precision));
  return form;
}

std::string number_to_text(double value, Precision precision) {
  const DecimalForm form = decimal_form(value, precision);
  const int limit = significant_digits(precision);
  const int n = static_cast<int>(form.digits.size());
  const int x = form.exponent;

  std::string text(1, form.negative ? '-' : ' ');
  if (x >= -limit && n + x <= limit) {
    const int before_point = n + x;
    if (before_point <= 0) {
      text += '.';
      text.append(static_cast<std::size_t>(-before_point), '0');
      text += form.digits;
    } else if (before_point < n) {
      text.append(form.digits, 0, static_cast<std::size_t>(before_point));
      text += '.';
      text.append(form.digits, static_cast<std::size_t>(before_point));
    } else {
      text += form.digits;
      text.append(static_cast<std::size_t>(before_point - n), '0');
    }
    return text;
  }

  text += form.digits[0];
  if (n > 1) {
    text += '.';
    text.append(form.digits, 1);
  }
  text += precision == Precision::single ? 'E' : 'D';
  const int shown_exponent = x + n - 1;
  text += shown_exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(shown_exponent);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

}  // namespace breltomi::text
