/*
 * Pins what parse_number makes of a line: the value, the error and the index at which reading
 * stopped. Text that cannot continue a number is no error; the number ends there and rest points
 * at it, so a caller can tell trailing text from a line read to its end. The errors in the tables
 * are overflow and a type mark that does not suit the number before it. One parameterised test
 * serves two tables, one for decimals and one for the hexadecimal and octal forms that start with
 * &.
 */
#include "text/number_parse.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace breltomi::text {
namespace {

// Stands for the length of the line, so rows need not count characters; no index can be negative.
constexpr int at_end = -1;
constexpr ParseError ok = ParseError::none;
constexpr ParseError overflow = ParseError::overflow;
constexpr ParseError mismatch = ParseError::type_mismatch;
constexpr double max_double = std::numeric_limits<double>::max();
constexpr double min_subnormal = std::numeric_limits<double>::denorm_min();

struct ParseCase {
  const char* line;
  double value;  // checked only when there is no error
  ParseError error;
  int rest;  // index of what follows the number, or at_end
};

// The quotes make blanks and the empty line visible in failure messages.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '"' << c.line << '"';
}

class ParseNumber : public ::testing::TestWithParam<ParseCase> {};

// The value is compared exactly, with no tolerance, but 0 and -0 count as equal. The rest is
// checked on errors too, so a number that overflows must still be read to its end.
TEST_P(ParseNumber, ValueErrorAndRest) {
  const ParseCase& c = GetParam();
  const std::string line = c.line;
  const ParseResult result = parse_number(line);
  EXPECT_EQ(result.error, c.error);
  if (c.error == ok) {
    EXPECT_EQ(result.value, c.value);
  }
  EXPECT_EQ(result.rest, c.rest == at_end ? line.size() : static_cast<std::size_t>(c.rest));
}

// Blanks inside a decimal are skipped, so "5 7" is 57. The 22-digit row keeps its first 18 digits
// and puts four zeros after them. The exponent 4294967297 is 2 to the 32nd plus 1, which would
// wrap to 1 in 32 bits and give 10 instead of an overflow. 3E-324 lies closer to the smallest
// subnormal, 2E-324 closer to 0. With % or &, a point or exponent is a mismatch even when the
// value is whole, as in "5.%", but overflow comes before mismatch: "1E400%" overflows. Only one
// mark is read, so "5%%" stops at index 2.
INSTANTIATE_TEST_SUITE_P(
    Decimals, ParseNumber,
    ::testing::Values(
        // Nothing to read is 0.
        ParseCase{"", 0, ok, at_end}, ParseCase{"   ", 0, ok, at_end},
        ParseCase{"-", 0, ok, at_end}, ParseCase{".", 0, ok, at_end},
        ParseCase{"E5", 0, ok, at_end}, ParseCase{"-0", 0, ok, at_end},
        // Something after the number.
        ParseCase{"1,5", 1, ok, 1}, ParseCase{"1.2.3", 1.2, ok, 3}, ParseCase{"12abc", 12, ok, 2},
        ParseCase{"7 x", 7, ok, 2}, ParseCase{"..5", 0, ok, 1},
        // Blanks before, inside and after.
        ParseCase{"5 7", 57, ok, at_end}, ParseCase{"- 5", -5, ok, at_end},
        ParseCase{" \t\n1 2 . 5 \r", 12.5, ok, at_end}, ParseCase{"3 E 2  ", 300, ok, at_end},
        ParseCase{"7  #  ", 7, ok, at_end},
        // Points, signs and exponents.
        ParseCase{".5", 0.5, ok, at_end}, ParseCase{"5.", 5, ok, at_end},
        ParseCase{"-.5", -0.5, ok, at_end}, ParseCase{"+7", 7, ok, at_end},
        ParseCase{"1e3", 1000, ok, at_end}, ParseCase{"1D3", 1000, ok, at_end},
        ParseCase{"1d+3", 1000, ok, at_end}, ParseCase{"1E", 1, ok, at_end},
        ParseCase{"2.5E-3", 0.0025, ok, at_end}, ParseCase{"000.00123", 0.00123, ok, at_end},
        ParseCase{"0.1", 0.1, ok, at_end}, ParseCase{"-1234.5678", -1234.5678, ok, at_end},
        // Only 18 significant digits count; later ones stand as zeros.
        ParseCase{"1234567890123456789012", 1234567890123456780000.0, ok, at_end},
        ParseCase{"0.0001234567890123456789", 0.0001234567890123456780, ok, at_end},
        ParseCase{"9007199254740993", 9007199254740992.0, ok, at_end},  // tie to even
        // The ends of the double range.
        ParseCase{"1E309", 0, overflow, at_end}, ParseCase{"1E999", 0, overflow, at_end},
        ParseCase{"-1E309", 0, overflow, at_end}, ParseCase{"1E4294967297", 0, overflow, at_end},
        ParseCase{"1.79769313486231580E308", max_double, ok, at_end},
        ParseCase{"1.79769313486231581E308", 0, overflow, at_end},
        ParseCase{"1.797693134862315809E308", max_double, ok, at_end},  // 19th digit unused
        ParseCase{"1E-400", 0, ok, at_end}, ParseCase{"1E-4294967297", 0, ok, at_end},
        ParseCase{"4.9E-324", min_subnormal, ok, at_end},
        ParseCase{"3E-324", min_subnormal, ok, at_end}, ParseCase{"2E-324", 0, ok, at_end},
        ParseCase{"2.2250738585072014E-308", std::numeric_limits<double>::min(), ok, at_end},
        // Type marks.
        ParseCase{"5%", 5, ok, at_end}, ParseCase{"5&", 5, ok, at_end},
        ParseCase{"7#", 7, ok, at_end}, ParseCase{"7!", 7, ok, at_end},
        ParseCase{"-32768%", -32768, ok, at_end}, ParseCase{"32768%", 0, mismatch, at_end},
        ParseCase{"5.5%", 0, mismatch, at_end}, ParseCase{"40000%", 0, mismatch, at_end},
        ParseCase{"1E3%", 0, mismatch, at_end}, ParseCase{"5.%", 0, mismatch, at_end},
        ParseCase{"40000&", 40000, ok, at_end},
        ParseCase{"-2147483648&", -2147483648.0, ok, at_end},
        ParseCase{"2147483648&", 0, mismatch, at_end}, ParseCase{"1.5&", 0, mismatch, at_end},
        ParseCase{"1E400%", 0, overflow, at_end}, ParseCase{"5%%", 5, ok, 2}));

// Unlike in decimals, a blank ends the digits: "&H1F 5" is 31, and the rest is the 5. An unsigned
// FFFF is taken as 16 bits and gives -1, but after a minus it is negated in 32 bits and gives
// -65535; -FFFFFFFF wraps round to 1. In "&H1FFFFFFFF" the first eight digits make 536870911 and
// the ninth would need 33 bits. With a mark, 80000000 counts as 2147483648, one too many for a
// signed 32-bit integer, while -80000000 just fits.
INSTANTIATE_TEST_SUITE_P(
    HexAndOctal, ParseNumber,
    ::testing::Values(
        ParseCase{"&H1F", 31, ok, at_end}, ParseCase{"&h1f", 31, ok, at_end},
        ParseCase{"  &H1F  ", 31, ok, at_end}, ParseCase{"&O17", 15, ok, at_end},
        ParseCase{"&o17", 15, ok, at_end}, ParseCase{"&17", 15, ok, at_end},
        ParseCase{"&H", 0, ok, at_end}, ParseCase{"&", 0, ok, at_end}, ParseCase{"& H1F", 0, ok, 2},
        ParseCase{"&H 1F", 0, ok, 3}, ParseCase{"&18", 1, ok, 2}, ParseCase{"&HG", 0, ok, 2},
        ParseCase{"&H1F 5", 31, ok, 5},
        // 16-bit below 65536 unless & follows; 32-bit otherwise.
        ParseCase{"&HFFFF", -1, ok, at_end}, ParseCase{"&HFFFF&", 65535, ok, at_end},
        ParseCase{"&H8000", -32768, ok, at_end}, ParseCase{"&H7FFF", 32767, ok, at_end},
        ParseCase{"&H10000", 65536, ok, at_end}, ParseCase{"&HFFFFFFFF", -1, ok, at_end},
        ParseCase{"&H80000000", -2147483648.0, ok, at_end}, ParseCase{"&O177777", -1, ok, at_end},
        // A sign after the prefix negates in 32 bits.
        ParseCase{"&H-1F", -31, ok, at_end}, ParseCase{"&H+1F", 31, ok, at_end},
        ParseCase{"&H-1", -1, ok, at_end}, ParseCase{"&H-FFFF", -65535, ok, at_end},
        ParseCase{"&H-FFFFFFFF", 1, ok, at_end},
        // The digit that would pass 32 bits is read and dropped; reading stops.
        ParseCase{"&H1FFFFFFFF", 536870911, ok, at_end},
        ParseCase{"&H1FFFFFFFF0", 536870911, ok, 11},
        // Marks: no blanks before them; % and & need a signed 32-bit integer.
        ParseCase{"&H1F#", 31, ok, at_end}, ParseCase{"&H1F !", 31, ok, 5},
        ParseCase{"&HFFFF%", -1, ok, at_end}, ParseCase{"&H10000%", 0, mismatch, at_end},
        ParseCase{"&H-8000%", -32768, ok, at_end}, ParseCase{"&H80000000%", 0, mismatch, at_end},
        ParseCase{"&H80000000&", 0, mismatch, at_end},
        ParseCase{"&H-80000000&", -2147483648.0, ok, at_end},
        ParseCase{"&H-80000001&", 0, mismatch, at_end},
        ParseCase{"&H7FFFFFFF&", 2147483647, ok, at_end}));

}  // namespace
}  // namespace breltomi::text
