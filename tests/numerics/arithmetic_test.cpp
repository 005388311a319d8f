/*
 * Checks extended-precision arithmetic bit by bit: conversions, the basic operations, stores to
 * double and single, powers, rounding to 16 bits and comparison. Results stay in extended form
 * through a calculation and are rounded to a narrower format only by a store. A fault travels
 * inside the result as a value, and it ends the run only when the result is stored, rounded to an
 * integer or compared. Most tests are tables of hand-rounded cases, and the last one checks the
 * message each fault leads to.
 */
#include "numerics/arithmetic.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "run_fixture.h"

// Expected values are written exactly, as doubles or as the parts of an
// extended value, so that these tests hold on every processor.
namespace breltomi::numerics {
namespace {

using tests::RunFixture;

// The leading bit of a significand. With exponent 0, top is 1.0 and top + 1 is 1 + 2^-63.
constexpr std::uint64_t top = std::uint64_t{1} << 63;

// sign x significand x 2^(exponent - 63)
X ext(std::uint64_t significand, int exponent, bool negative = false) {
  // The parts are in a different order from this function's parameters. Subnormal values are also
  // written with the leading bit set, so ext(top, -16445) is 2^-16445.
  return X::extended({negative, significand, exponent});
}

ExtendedParts parts_of(X x) {
  // A non-fatal check, because the fatal ASSERT forms need a function that returns void.
  EXPECT_FALSE(x.failed()) << static_cast<int>(x.fault());
  return x.parts();
}

ExtendedParts parts_of(double d) {
  return parts_of(X(d));
}

::testing::AssertionResult same(X a, X b) {
  // Stricter than compare_reals(): the sign is compared too, so 0.0 and -0.0 are not the same
  // here, and two faults must be of the same kind.
  if (a.failed() != b.failed() || a.fault() != b.fault() || a.parts() != b.parts()) {
    return ::testing::AssertionFailure()
           << "got " << a.parts().negative << " " << std::hex << a.parts().significand << std::dec
           << " 2^" << a.parts().exponent << " fault " << static_cast<int>(a.fault())
           << ", expected " << b.parts().negative << " " << std::hex << b.parts().significand
           << std::dec << " 2^" << b.parts().exponent << " fault " << static_cast<int>(b.fault());
  }
  return ::testing::AssertionSuccess();
}

TEST(Conversions, DoublesSinglesAndIntegersEnterExactly) {
  EXPECT_EQ(parts_of(1.0), (ExtendedParts{false, top, 0}));
  // 0.75 is 1.5 x 2^-1, so the two highest bits are set.
  EXPECT_EQ(parts_of(-0.75), (ExtendedParts{true, top | (top >> 1), -1}));
  EXPECT_EQ(parts_of(-0.0), (ExtendedParts{true, 0, 0}));
  EXPECT_EQ(parts_of(0x1p-1074), (ExtendedParts{false, top, -1074}));  // smallest subnormal
  // 53 one bits followed by 11 zeros, as a double's significand is 11 bits shorter.
  EXPECT_EQ(parts_of(std::numeric_limits<double>::max()),
            (ExtendedParts{false, ~std::uint64_t{0} << 11, 1023}));
  EXPECT_EQ(parts_of(X(0x1p-149f)), (ExtendedParts{false, top, -149}));
  EXPECT_EQ(parts_of(X(1.1f)), parts_of(static_cast<double>(1.1f)));
  EXPECT_EQ(parts_of(X::integer(std::int64_t{-12})), parts_of(-12.0));
  // 2^63 - 1 has 63 one bits. Moved up to put the first in the leading place, they leave a zero at
  // the end and an exponent of 62.
  EXPECT_EQ(parts_of(X::integer(std::numeric_limits<std::int64_t>::max())),
            (ExtendedParts{false, ~std::uint64_t{0} >> 1 << 1, 62}));
  EXPECT_EQ(parts_of(X::integer(std::numeric_limits<std::int64_t>::min())),
            (ExtendedParts{true, top, 63}));
  EXPECT_EQ(parts_of(X::integer(~std::uint64_t{0})), (ExtendedParts{false, ~std::uint64_t{0}, 63}));
  EXPECT_EQ(parts_of(X::integer(std::uint64_t{0})), (ExtendedParts{false, 0, 0}));
  // Values no computation hands in are the faults they would have been.
  EXPECT_EQ(X(std::numeric_limits<double>::infinity()).fault(), ArithmeticFault::overflow);
  EXPECT_EQ(X(std::nan("")).fault(), ArithmeticFault::invalid_operation);
}

// One line per edge: ties, the ends of each format's range, signed zeros and
// large integers. Each result is the exact value rounded once by hand.
TEST(Operations, EdgeTable) {
  const std::uint64_t ones = ~std::uint64_t{0};
  // One unit in the last place is 2^16320 here, so adding half of it, 2^16319, is the tie that
  // overflows.
  const X largest = ext(ones, 16383);
  const X smallest = ext(top, -16445);  // the smallest subnormal
  struct Case {
    X result;
    X expected;
    const char* what;
  };
  // At least one operand of each operation is already extended, because plain doubles would be
  // computed in the language's own arithmetic. For the odd product tie, (1 + 2^-32)(1 + 3 x 2^-32)
  // is 1 + 2^-30 plus one and a half units of 2^-63, which goes to the even two units. Below
  // 2^-16382 the unit stays at 2^-16445, so half of top + 3 there is 2^62 + 1.5 units and becomes
  // 2^62 + 2.
  const Case cases[] = {
      // Ties to even at 64 bits.
      {X(1.0) + 0x1p-64, 1.0, "1 + half a unit stays 1"},
      {(X(1.0) + 0x1p-63) + 0x1p-64, ext(top + 2, 0), "odd + half a unit rounds up"},
      {X(-1.0) - 0x1p-64, -1.0, "negative tie"},
      {X(1.0) + 0x1.8p-64, ext(top + 1, 0), "above the tie"},
      {(X(1.0) + 0x1p-32) * (X(1.0) + 0x1p-32), ext(top + (top >> 31), 0), "product tie, even"},
      {(X(1.0) + 0x1p-32) * (X(1.0) + 0x3p-32), ext(top + (top >> 30) + 2, 0), "product tie, odd"},
      {X(1.0) / 3.0, ext(0xAAAAAAAAAAAAAAAB, -2, false), "1/3 rounds up"},
      {X(2.0) / 3.0, ext(0xAAAAAAAAAAAAAAAB, -1, false), "2/3 rounds up"},
      {X(0x1p63) + 0.5, 0x1p63, "2^63 + 1/2: a tie, kept even"},
      {X(0x1p63) + 1.5, ext(top + 2, 63), "2^63 + 3/2: a tie, up to even"},
      {X(0x1p64) - 1.0, X::integer(ones), "2^64 - 1 is exact"},
      {X::integer(ones) + 1.0, 0x1p64, "and 2^64 after it"},
      // The overflow boundary of the format.
      {largest + ext(top, 16383 - 64), X::faulted(ArithmeticFault::overflow), "tie to 2^16384"},
      {largest + ext(top, 16383 - 65), largest, "below the tie"},
      {largest * -1.0, ext(ones, 16383, true), "the largest, negated"},
      {ext(top, 16383) * 2.0, X::faulted(ArithmeticFault::overflow), "2^16384"},
      {(X(0x1p1000) * 0x1p1000) * 0x1p-1000, 0x1p1000, "beyond double, inside extended"},
      // Gradual underflow: subnormals keep fewer bits, each rounded once.
      {ext(top, -16382) * 0.5, ext(top, -16383), "half the smallest normal is exact"},
      {ext(top + 1, -16382) * 0.5, ext(top, -16383), "its last bit is a tie, kept even"},
      {ext(top + 3, -16382) * 0.5, ext(top + 4, -16383), "odd tie rounds up"},
      {smallest * 0.75, smallest, "3/4 of the smallest rounds to it"},
      {smallest * 0.5, 0.0, "half the smallest is a tie with 0"},
      {smallest * 1.5, ext(top, -16444), "1.5 units: a tie, up to 2"},
      {smallest * 0.25, 0.0, "a quarter vanishes"},
      {(smallest * -1.0) * 0.25, -0.0, "and keeps its sign"},
      {ext(ones, -16300) * 0x1p-83, ext(top, -16382), "a tie up to the smallest normal"},
      {ext(ones - 2, -16300) * 0x1p-83, ext(ones - 3, -16383), "a tie down to an even subnormal"},
      {smallest / 2.0, 0.0, "division below the range"},
      {(smallest + smallest) - smallest, smallest, "subnormal sums are exact"},
      // Signed zeros.
      {X(0.0) + -0.0, 0.0, "+0 + -0 is +0"},
      {X(-0.0) + -0.0, -0.0, "-0 + -0 is -0"},
      {X(1.0) - 1.0, 0.0, "x - x is +0"},
      {X(-1.0) + 1.0, 0.0, "-x + x is +0"},
      {X(-0.0) * 5.0, -0.0, "-0 times a positive"},
      {X(0.0) / -3.0, -0.0, "0 over a negative"},
      {abs(-0.0), 0.0, "abs clears the sign"},
      {abs(ext(top + 5, -16000, true)), ext(top + 5, -16000), "abs is exact"},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(c.result, c.expected)) << c.what;
}

TEST(Operations, FaultsOfTheTable) {
  struct Case {
    X result;
    ArithmeticFault fault;
  };
  const double huge = std::numeric_limits<double>::max();
  // 2^16000 is within the extended range, but its square, 2^32000, is far past the limit of
  // 2^16384.
  const X big = power(2.0, 16000.0);
  // When both operands carry a fault, the left one is kept. A single fault passes through power(),
  // abs() and floor() unchanged.
  const Case cases[] = {
      {X(1.0) / 0.0, ArithmeticFault::division_by_zero},
      {X(-1.0) / -0.0, ArithmeticFault::division_by_zero},
      {X(0.0) / 0.0, ArithmeticFault::invalid_operation},
      {X(-0.0) / 0.0, ArithmeticFault::invalid_operation},
      {big * big, ArithmeticFault::overflow},
      {big / power(2.0, -16000.0), ArithmeticFault::overflow},
      {(big * 2.0) + (big * big), ArithmeticFault::overflow},
      // The first fault in the order of operations decides.
      {(X(1.0) / 0.0) + (X(0.0) / 0.0), ArithmeticFault::division_by_zero},
      {(X(0.0) / 0.0) * (X(1.0) / 0.0), ArithmeticFault::invalid_operation},
      {power(X(1.0) / 0.0, 2.0), ArithmeticFault::division_by_zero},
      {abs(X(0.0) / 0.0), ArithmeticFault::invalid_operation},
      {floor(X(0.0) / 0.0), ArithmeticFault::invalid_operation},
      {X(huge) * huge, ArithmeticFault::none},  // within the extended range
  };
  for (const Case& c : cases) EXPECT_EQ(c.result.fault(), c.fault) << &c - cases;
}

TEST(Operations, EveryStepRoundsToSixtyFourBitsNotFiftyThree) {
  // A sum that is exact in extended but not in double rounds on the store.
  EXPECT_EQ(store_double(X(1.0) + 0x1p-53), 1.0);
  // In double, 1 + 2^-53 would already have become 1 and the result would be 1. The extended sum
  // keeps both small terms, which lie just above the tie and round up.
  EXPECT_EQ(store_double((X(1.0) + 0x1p-53) + 0x1p-60), 1.0 + 0x1p-52);
  // third*3 - 1: the product keeps bits a double would lose. third is
  // (2^54 - 1)/3 x 2^-54 + ..., so third*3 = 1 - 2^-54 exactly.
  const double third = 1.0 / 3.0;
  // Rounded to double, the product would be 1 and the difference 0.
  EXPECT_TRUE(same((X(third) * 3.0) - 1.0, -0x1p-54));
}

TEST(Stores, HalfwayCasesAndTheEndsOfEachFormat) {
  const double huge = std::numeric_limits<double>::max();
  const float huge_single = std::numeric_limits<float>::max();
  struct DoubleCase {
    X value;
    double stored;
  };
  // Each value is built in extended form and rounded once by the store. 1 + 3 x 2^-53 lies midway
  // between one and two units of 2^-52 above 1, and two is even. At the top, the largest double is
  // 2^1024 - 2^971, so adding 2^969 stays below the tie, while adding 2^970 reaches it and is a
  // fault in the last test.
  const DoubleCase doubles[] = {
      {X(1.0) + 0x1p-53, 1.0},                               // tie, even
      {X(1.0) + 0x3p-53, 1.0 + 0x1p-51},                     // tie, odd: up
      {(X(1.0) + 0x1p-53) + 0x1p-63, 1.0 + 0x1p-52},         // just above the tie
      {(X(1.0) + 0x1p-52) + 0x1p-53, 1.0 + 0x1p-51},         // odd + tie
      {X(-1.0) - 0x1p-53, -1.0},                             // negative tie
      {X(huge) + 0x1p969, huge},                             // below the overflow tie
      {(X(huge) * 4.0) / 8.0, huge / 2.0},                   // back from beyond the range
      {X(0x1p-1000) * 0x1p-74, 0x1p-1074},                   // the smallest subnormal
      {X(0x1p-1000) * 0x1p-75, 0.0},                         // half of it: tie with 0
      {X(0x1p-1000) * 0x1.8p-74, 0x1p-1073},                 // 1.5 units: up to 2
      {X(0x1p-1000) * 0x1.0000001p-75, 0x1p-1074},           // above half a unit
      {X(0x1p-1022) - (X(0x1p-1000) * 0x1p-75), 0x1p-1022},  // tie up to the smallest normal
      {X(0x1p-1022) - 0x1p-1074, 0x1p-1022 - 0x1p-1074},     // the largest subnormal
      {X(1e-300) * 1e-300, 0.0},                             // far below: 0, no fault
      {X(-1e-300) * 1e-300, -0.0},
      {X(-0.0), -0.0},
  };
  for (const DoubleCase& c : doubles) {
    const double stored = store_double(c.value);
    EXPECT_EQ(stored, c.stored) << c.stored;
    // 0.0 == -0.0 is true, so the sign of a zero needs its own check.
    EXPECT_EQ(std::signbit(stored), std::signbit(c.stored)) << c.stored;
  }
  struct SingleCase {
    X value;
    float stored;
  };
  // The largest single is 2^128 - 2^104, and the tie to 2^128 lies at 2^128 - 2^103. The fifth
  // case is 2^80 below that tie and still stores.
  const SingleCase singles[] = {
      {X(1.0) + 0x1p-24, 1.0f},
      {X(1.0) + 0x3p-24, 1.0f + 0x1p-22f},
      {X(1.0) + 0x1.0000001p-24, 1.0f + 0x1p-23f},
      {X(0x1p128) - 0x1p104, huge_single},
      {(X(0x1p128) - 0x1p103) - 0x1p80, huge_single},  // just below the overflow tie
      {X(0x1p-100) * 0x1p-49, 0x1p-149f},              // the smallest subnormal
      {X(0x1p-100) * 0x1p-50, 0.0f},                   // tie with 0
      {X(0x1p-100) * 0x3p-50, 0x1p-148f},              // 1.5 units: up to 2
      {X(0x1p-126) - 0x1p-150, 0x1p-126f},             // up to the smallest normal
      {X(1e-30) * 1e-30, 0.0f},
  };
  for (const SingleCase& c : singles) EXPECT_EQ(store_single(c.value), c.stored) << c.stored;
}

TEST(WholeNumbers, FloorAndTheWholeNumberTest) {
  struct Case {
    X value;
    bool whole;
    X floored;
  };
  const std::uint64_t ones = ~std::uint64_t{0};
  // Floor goes down, not towards zero, so -0.25 becomes -1, while -0.0 counts as whole and keeps
  // its sign. At 2^62 the last bit of the significand is worth 1/2, and from 2^63 on there is no
  // room for a fraction.
  const Case cases[] = {
      {2.0, true, 2.0},
      {2.5, false, 2.0},
      {-2.5, false, -3.0},
      {-0.25, false, -1.0},
      {0.25, false, 0.0},
      {-0.0, true, -0.0},
      {X(0x1p62) + 0.5, false, 0x1p62},  // the last fraction bit a significand holds
      {X::integer(ones), true, X::integer(ones)},
      {0x1p64, true, 0x1p64},
      {ext(top, -16445), false, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_whole(c.value), c.whole) << &c - cases;
    EXPECT_TRUE(same(floor(c.value), c.floored)) << &c - cases;
  }
}

TEST(Power, SignsOfMinusOneAreExact) {
  for (float e : {2.0f, 4.0f, 6.0f}) EXPECT_TRUE(same(power(-1.0f, e), 1.0)) << e;
  for (float e : {3.0f, 5.0f}) EXPECT_TRUE(same(power(-1.0f, e), -1.0)) << e;
  // Whole exponents up to 2^64 - 1, odd and even.
  EXPECT_TRUE(same(power(-1.0, X::integer(~std::uint64_t{0})), -1.0));
  // 2^64 - 1 is odd and 2^64 - 2 is even. A double cannot hold either, so the exponent is built
  // from an integer.
  EXPECT_TRUE(same(power(-1.0, X::integer(~std::uint64_t{0}) - 1.0), 1.0));
  EXPECT_TRUE(same(power(-1.0, -0x1p63), 1.0));
}

TEST(Power, ZeroExponentGivesOneForAnyBase) {
  // The zero exponent comes before the rules for the base, so 0 and -7.5 give 1 as well.
  for (double x : {0.0, -7.5, 3.0, -0.0}) EXPECT_TRUE(same(power(x, 0.0), 1.0)) << x;
  EXPECT_TRUE(same(power(0.0, 2.0), 0.0));
  EXPECT_TRUE(same(power(0.0, 0.5), 0.0));
  EXPECT_TRUE(same(power(-0.0, 2.0), 0.0));
}

TEST(Power, WholePowersOfTwoAndTenAreExactOnceStored) {
  for (int k = 0; k <= 40; ++k) {
    // Compared without a store: powers of two must be exact in extended form already. Those of ten
    // are checked only after rounding.
    EXPECT_TRUE(same(power(2.0, static_cast<double>(k)), std::ldexp(1.0, k))) << k;
  }
  double ten_k = 1.0;  // 10^k is exact as a double up to k = 22
  // 10^22 is exact because 5^22 is below 2^53. The last step makes 10^23, which is not compared.
  for (int k = 0; k <= 22; ++k, ten_k *= 10.0) {
    EXPECT_EQ(store_double(power(10.0, static_cast<double>(k))), ten_k) << k;
  }
  float ten_k_single = 1.0f;  // and as a single up to k = 10
  // 5^10 = 9765625 is below 2^24, so 10^10 fits a single exactly, and 5^11 would not.
  for (int k = 0; k <= 10; ++k, ten_k_single *= 10.0f) {
    EXPECT_EQ(store_single(power(10.0, static_cast<double>(k))), ten_k_single) << k;
  }
}

TEST(Power, NegativeBasesAndFractions) {
  EXPECT_EQ(store_double(power(-3.0, 3.0)), -27.0);  // negated for an odd exponent
  EXPECT_EQ(store_double(power(-3.0, 2.0)), 9.0);
  EXPECT_TRUE(same(power(2.0, -2.0), 0.25));
  EXPECT_TRUE(same(power(-2.0, -1.0), -0.5));
  // t is the exponent times the base-2 logarithm of the base, here 0.5 x 2. In the next case 1.5 x
  // -2 = -3 gives 2^-3 = 0.125.
  EXPECT_TRUE(same(power(4.0, 0.5), 2.0));  // t = 1: exact
  EXPECT_TRUE(same(power(0.25, 1.5), 0.125));
}

TEST(Power, BeyondTheBoundOverflowsAboveAndVanishesBelow) {
  // At 32767.5 the power itself reports the fault. Just below that, the result is computed and
  // then found to be too large. A t of -32767.5 gives zero with no fault.
  EXPECT_EQ(power(2.0, 32767.5).fault(), ArithmeticFault::power_overflow);
  EXPECT_EQ(power(2.0, 32767.25).fault(), ArithmeticFault::overflow);  // beyond extended range
  EXPECT_TRUE(same(power(2.0, -32767.5), 0.0));
  EXPECT_TRUE(same(power(2.0, -16400.0), ext(top, -16400)));  // a subnormal, no fault
  // t itself beyond the extended range, on either side.
  const X huge = ext(top, 16383);
  EXPECT_EQ(power(3.0, huge).fault(), ArithmeticFault::power_overflow);
  // The sign of t decides: log2(0.5) is -1, so a huge negative exponent overflows and a huge
  // positive one gives 0.
  EXPECT_EQ(power(0.5, huge * -1.0).fault(), ArithmeticFault::power_overflow);
  EXPECT_TRUE(same(power(3.0, huge * -1.0), 0.0));
  EXPECT_TRUE(same(power(0.5, huge), 0.0));
}

TEST(Power, DomainFaults) {
  // A negative base takes whole exponents only, whatever their size.
  for (double y : {0.5, 1.5, 2.5, -1.5, 3.25, 1e6 + 0.5}) {
    EXPECT_EQ(power(-2.0, y).fault(), ArithmeticFault::power_domain) << y;
  }
  // A zero base with a negative exponent is a power fault here, not a division by zero.
  EXPECT_EQ(power(0.0, -1.0).fault(), ArithmeticFault::power_domain);
  // 2^64 is whole but one past the largest exponent a negative base accepts, in either direction.
  EXPECT_EQ(power(-2.0, 0x1p64).fault(), ArithmeticFault::power_domain);
  EXPECT_EQ(power(-1.0, -0x1p64).fault(), ArithmeticFault::power_domain);
  EXPECT_EQ(power(-2.0, 0.0).fault(), ArithmeticFault::none);
}

TEST(RoundToInt16, NearestTiesToEven) {
  struct Case {
    X in;
    int out;
  };
  // -32768.5 is a tie whose even neighbour, -32768, still fits. 32767.5 would go to 32768 and is a
  // fault. 0.49999999999999994 must give 0, although adding 0.5 to it in double gives 1.
  const Case cases[] = {{2.5, 2},
                        {3.5, 4},
                        {-2.5, -2},
                        {0.4, 0},
                        {-0.4, 0},
                        {0.5, 0},
                        {1.5, 2},
                        {-1.5, -2},
                        {2.5000001, 3},
                        {32767.49, 32767},
                        {-32768.5, -32768},
                        {-32767.6, -32768},
                        {0.49999999999999994, 0},
                        {X(0.5) + 0x1p-64, 1},  // above the tie only in extended
                        {ext(top, -16445), 0}};
  for (const Case& c : cases) EXPECT_EQ(round_to_int16(c.in), c.out) << &c - cases;
}

TEST(CompareReals, ExactWithoutTolerance) {
  EXPECT_EQ(compare_reals(1.0, 1.0), std::strong_ordering::equal);
  EXPECT_EQ(compare_reals(0.0, -0.0), std::strong_ordering::equal);
  // The difference is one unit of the extended format, which a double near 1 cannot hold. Rounding
  // the operands first would make them equal.
  EXPECT_EQ(compare_reals(X(1.0) + 0x1p-63, 1.0), std::strong_ordering::greater);
  EXPECT_EQ(compare_reals(X(-1.0) - 0x1p-63, -1.0), std::strong_ordering::less);
  // Both literals read as the same double. The literal in the next line reads as a smaller one,
  // and without a tolerance that is enough to be less.
  EXPECT_EQ(compare_reals(5E-16, 5.0000000000000004E-16), std::strong_ordering::equal);
  EXPECT_EQ(compare_reals(4.9999999999999996E-16, 5E-16), std::strong_ordering::less);
  EXPECT_EQ(compare_reals(9.0f, 9.0), std::strong_ordering::equal);
  EXPECT_EQ(compare_reals(ext(top, -16445), 0.0), std::strong_ordering::greater);
  EXPECT_EQ(compare_reals(ext(top, -16445, true), -0.0), std::strong_ordering::less);
}

// Each case is one statement that must end the run with the message.
class ArithmeticFaultReport : public RunFixture {};

TEST_F(ArithmeticFaultReport, EndsTheRunWithTheErrorOfTheFault) {
  const double huge = std::numeric_limits<double>::max();
  struct Case {
    // The statement is kept as a function so that it runs inside ends_run(), where the end of the
    // run can be caught.
    std::function<void()> statement;
    const char* message;
  };
  // The message depends on the kind of fault: 0/0 reports an overflow, while a power outside its
  // domain reports an illegal function call. 10^10000 is about 2^33219, beyond the bound of the
  // power.
  const Case cases[] = {
      {[] { (void)store_double(X(1.0) / 0.0); }, "Division by zero in module"},
      {[] { (void)store_double(X(0.0) / 0.0); }, "Overflow in module"},
      {[] { (void)store_double(power(-2.0, 0.5)); }, "Illegal function call in module"},
      {[] { (void)store_double(power(-2.0, 1.5)); }, "Illegal function call in module"},
      {[] { (void)store_double(power(0.0, -1.0)); }, "Illegal function call in module"},
      {[] { (void)store_double(power(10.0, 10000.0)); }, "Overflow in module"},
      {[&] { (void)store_double(X(huge) * 2.0); }, "Overflow in module"},
      {[&] { (void)store_double(X(huge) + 0x1p970); }, "Overflow in module"},  // rounds to 2^1024
      {[] { (void)store_double(ext(top, 16383)); }, "Overflow in module"},
      {[] { (void)store_single(X(0x1p128) - 0x1p103); }, "Overflow in module"},  // tie, to 2^128
      {[] { (void)store_single(X(1e39)); }, "Overflow in module"},
      {[] { (void)round_to_int16(32767.5); }, "Overflow in module"},
      {[] { (void)round_to_int16(-32768.51); }, "Overflow in module"},
      {[] { (void)round_to_int16(1e300); }, "Overflow in module"},
      {[] { (void)round_to_int16(X::integer(~std::uint64_t{0})); }, "Overflow in module"},
      {[] { (void)compare_reals(1.0, X(2.0) / 0.0); }, "Division by zero in module"},
  };
  for (const Case& c : cases) {
    // Neighbouring cases expect the same message, so the search starts where the earlier output
    // ended.
    const std::string before = printed();
    EXPECT_TRUE(ends_run(c.statement)) << c.message;
    EXPECT_NE(printed().find(c.message, before.size()), std::string::npos)
        << c.message << " in: " << printed().substr(before.size());
  }
}

}  // namespace
}  // namespace breltomi::numerics
