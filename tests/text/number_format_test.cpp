/*
 * Checks how doubles become decimal text, in two layers. The table-driven tests compare the
 * finished text from number_to_text, while the DecimalForm tests look at the sign, digits and
 * power of ten that decimal_form gives, where a wrong last digit is easier to pin down. Both calls
 * take a double together with a precision, so a single is tested by narrowing to float and
 * widening again. The last test covers infinities and NaNs in both layers.
 */
#include "text/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace breltomi::text {
namespace {

struct TextCase {
  double value;
  std::optional<const char*> single_text;  // empty when out of single range
  // A number that is not negative has a space where the minus would stand, and no zero before the
  // point: 0.5 gives " .5" and -0.5 gives "-.5". Negative zero counts as not negative.
  const char* double_text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.double_text;
}

class NumberText : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberText, BothPrecisions) {
  const TextCase& c = GetParam();
  EXPECT_EQ(number_to_text(c.value, Precision::double_), c.double_text) << c.value;
  // This must come before the cast below: a value such as 1E+100 is beyond float's range, and
  // converting it would be undefined.
  if (c.single_text) {
    // Narrowing can itself change the result: 9.9999999 has 10 as its nearest float, so the single
    // text is " 10".
    const double widened = static_cast<float>(c.value);
    EXPECT_EQ(number_to_text(widened, Precision::single), *c.single_text) << c.value;
  }
}

// The rows fix where plain notation gives way to an exponent: beyond 7 digits before the point or
// 7 places after it for a single, 16 for a double. So 1E-7 stays " .0000001" as a single, but
// 1.5E-7 needs 8 places and becomes " 1.5E-07". As a double, 1E+15 has 16 digits and stays plain,
// while 1E+16 has 17 and becomes " 1D+16".
INSTANTIATE_TEST_SUITE_P(
    Table, NumberText,
    ::testing::Values(
        TextCase{0.0, " 0", " 0"}, TextCase{-0.0, " 0", " 0"}, TextCase{0.5, " .5", " .5"},
        TextCase{-0.5, "-.5", "-.5"}, TextCase{100, " 100", " 100"}, TextCase{4.5, " 4.5", " 4.5"},
        TextCase{0.1, " .1", " .1"}, TextCase{1.0 / 3, " .3333333", " .3333333333333333"},
        TextCase{2.0 / 3, " .6666667", " .6666666666666666"},
        TextCase{-2.0 / 3, "-.6666667", "-.6666666666666666"},
        TextCase{123.456, " 123.456", " 123.456"}, TextCase{-1234.5678, "-1234.568", "-1234.5678"},
        TextCase{1234567, " 1234567", " 1234567"}, TextCase{12345678, " 1.234568E+07", " 12345678"},
        TextCase{9.9999999, " 10", " 9.999999900000001"},
        TextCase{static_cast<double>(1.81f), " 1.81", " 1.809999942779541"},
        TextCase{std::sqrt(2.0), " 1.414214", " 1.414213562373095"},
        TextCase{1E-5, " .00001", " .00001"}, TextCase{1E-7, " .0000001", " .0000001"},
        TextCase{1.5E-7, " 1.5E-07", " .00000015"}, TextCase{1E-8, " 1E-08", " .00000001"},
        TextCase{0.001234567, " 1.234567E-03", " .001234567"},
        TextCase{1E+15, " 1E+15", " 1000000000000000"}, TextCase{1E+16, " 1E+16", " 1D+16"},
        TextCase{1E-16, " 1E-16", " .0000000000000001"}, TextCase{1.5E-16, " 1.5E-16", " 1.5D-16"},
        TextCase{1E-17, " 1E-17", " 1D-17"},
        TextCase{1000000000000000.5, " 1E+15", " 1000000000000000"},
        TextCase{1000000000000001.5, " 1E+15", " 1000000000000001"},
        TextCase{11111111, " 1.111111E+07", " 11111111"}, TextCase{1E+38, " 1E+38", " 1D+38"},
        TextCase{1E+100, std::nullopt, " 1D+100"},
        // Further cases: signs, the ends of the double range, carries.
        TextCase{-5, "-5", "-5"}, TextCase{5, " 5", " 5"},
        TextCase{1E-100, std::nullopt, " 1D-100"},
        TextCase{std::numeric_limits<double>::max(), std::nullopt, " 1.797693134862316D+308"},
        TextCase{std::numeric_limits<double>::denorm_min(), std::nullopt,
                 " 4.940656458412465D-324"},
        TextCase{9999999.6, " 1E+07", " 9999999.6"},
        TextCase{99999999999999999.0, " 1E+17", " 1D+17"}, TextCase{-1E+20, "-1E+20", "-1D+20"},
        // Exponents at the edges of two and three digits. A double with the
        // exponent +10 has at most 11 digits before the point, so it stays fixed.
        TextCase{1E+9, " 1E+09", " 1000000000"}, TextCase{1E+10, " 1E+10", " 10000000000"},
        TextCase{-1E+10, "-1E+10", "-10000000000"}, TextCase{1E-9, " 1E-09", " .000000001"},
        TextCase{1E-10, " 1E-10", " .0000000001"},
        TextCase{1.2345678901E-9, " 1.234568E-09", " 1.2345678901D-09"},
        TextCase{1.2345678901E-10, " 1.234568E-10", " 1.2345678901D-10"},
        TextCase{-1.2345678901E-10, "-1.234568E-10", "-1.2345678901D-10"},
        TextCase{1.2345678901E-11, " 1.234568E-11", " 1.2345678901D-11"},
        TextCase{1E+99, std::nullopt, " 1D+99"}, TextCase{-1.5E+100, std::nullopt, "-1.5D+100"},
        TextCase{1E-99, std::nullopt, " 1D-99"},
        TextCase{1.2345678901E-100, std::nullopt, " 1.2345678901D-100"}));

// The 16th digit is raised only for a remainder of at least 0.5001827984...
// of a unit. The remainders of these two doubles lie just below and just
// above that bound (0.50011 and 0.50019).
TEST(DecimalForm, RoundUpBoundIsNotOneHalf) {
  struct Case {
    double value;
    const char* digits;
  };
  // The first value keeps its last digit, 1, although its remainder is over one half; the second
  // has its last digit raised from 5 to 6.
  const Case cases[] = {
      {1.6992743295171715, "1699274329517171"},
      {8.074532392095986, "8074532392095986"},
  };
  for (const Case& c : cases) {
    DecimalForm form = decimal_form(c.value, Precision::double_);
    EXPECT_EQ(form.digits, c.digits) << c.value;
    // Sixteen digits with one before the point leave 15 after it, hence -15.
    EXPECT_EQ(form.exponent, -15) << c.value;
    EXPECT_FALSE(form.negative);
  }
}

// Doubles whose remainder beyond the 16th digit lies on the round-up
// threshold, just past or just below it, as near as each binade from 2^-22 to
// 2^20 holds one (within 2^-52 to 2^-23), written with their digits by
// tests/generators/digit_cases.cpp: the 16th digit depends on the exact
// expansion as far as the threshold's own 64 digits reach.
TEST(DecimalForm, RemaindersAtTheRoundUpThreshold) {
  struct Case {
    double value;
    const char* digits;
    // Varies with the size of the value: with all 16 digits kept, a number just above 2^20
    // (1048576) has 7 before the point and so the exponent -9.
    int exponent;
  };
  // The included text lands between these braces, so it must be a list of initialisers in the
  // field order of Case.
  const Case cases[] = {
#include "text/digit_hard_cases.inc"
  };
  for (const Case& c : cases) {
    const DecimalForm form = decimal_form(c.value, Precision::double_);
    // Hexadecimal output shows the exact bits of a failing value, which matter this close to the
    // threshold.
    EXPECT_EQ(form.digits, c.digits) << std::hexfloat << c.value;
    EXPECT_EQ(form.exponent, c.exponent) << std::hexfloat << c.value;
  }
}

// The value equals the digits, read as an integer, times ten to the exponent. Trailing zeros move
// into the exponent: 1200 is "12" with 2, and zero is "0" with 0.
TEST(DecimalForm, FieldsOfSinglesAndDoubles) {
  struct Case {
    double value;
    Precision precision;
    bool negative;
    const char* digits;
    int exponent;
  };
  const Case cases[] = {
      {0.0, Precision::double_, false, "0", 0},
      {-0.0, Precision::single, false, "0", 0},
      {-1234.5678, Precision::double_, true, "12345678", -4},
      {-1234.5678, Precision::single, true, "1234568", -3},
      {1200, Precision::double_, false, "12", 2},
      {static_cast<float>(9.9999999), Precision::single, false, "1", 1},
      {static_cast<float>(0.1), Precision::single, false, "1", -1},
  };
  for (const Case& c : cases) {
    DecimalForm form = decimal_form(c.value, c.precision);
    EXPECT_EQ(form.negative, c.negative) << c.value;
    EXPECT_EQ(form.digits, c.digits) << c.value;
    EXPECT_EQ(form.exponent, c.exponent) << c.value;
  }
}

// A plain test can share the fixture's name because the parameterised ones run under
// Table/NumberText.
TEST(NumberText, NonFiniteValues) {
  const double infinity = std::numeric_limits<double>::infinity();
  // Only this pattern among the NaNs here reads #IND: sign set, quiet bit set, the rest of the
  // fraction zero. Clearing the sign or setting one more fraction bit, as the next two do, gives
  // #NAN.
  const double indefinite = std::bit_cast<double>(std::uint64_t{0xFFF8'0000'0000'0000});
  const double positive_quiet = std::bit_cast<double>(std::uint64_t{0x7FF8'0000'0000'0000});
  const double payload = std::bit_cast<double>(std::uint64_t{0xFFF8'0000'0000'0001});
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {infinity, " 1.#INF"},       {-infinity, "-1.#INF"}, {indefinite, "-1.#IND"},
      {positive_quiet, " 1.#NAN"}, {payload, "-1.#NAN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(number_to_text(c.value, Precision::double_), c.text);
    EXPECT_EQ(number_to_text(c.value, Precision::single), c.text);
  }
  DecimalForm form = decimal_form(infinity, Precision::single);
  EXPECT_EQ(form.digits, "1#INF");
  // The same rule as for numbers: of the five characters four stand after the point, which makes
  // "1.#INF".
  EXPECT_EQ(form.exponent, -4);
}

}  // namespace
}  // namespace breltomi::text
