#include "numerics/arithmetic.h"

#include <cmath>
#include <limits>

#include "run_fixture.h"

namespace breltomi::numerics {
namespace {

using tests::RunFixture;

long double value_of(X x) {
  EXPECT_FALSE(x.failed());
  return x.value();
}

TEST(Power, SignsOfMinusOneAreExact) {
  for (float e : {2.0f, 4.0f, 6.0f}) EXPECT_EQ(value_of(power(-1.0f, e)), 1.0L) << e;
  for (float e : {3.0f, 5.0f}) EXPECT_EQ(value_of(power(-1.0f, e)), -1.0L) << e;
}

TEST(Power, ZeroExponentGivesOneForAnyBase) {
  for (double x : {0.0, -7.5, 3.0, -0.0}) EXPECT_EQ(value_of(power(x, 0.0)), 1.0L) << x;
  EXPECT_EQ(value_of(power(0.0, 2.0)), 0.0L);
  EXPECT_EQ(value_of(power(0.0, 0.5)), 0.0L);
  EXPECT_EQ(value_of(power(-0.0, 2.0)), 0.0L);
}

TEST(Power, WholePowersOfTwoAndTenAreExactOnceStored) {
  for (int k = 0; k <= 40; ++k) {
    EXPECT_EQ(value_of(power(2.0, static_cast<double>(k))), std::ldexp(1.0L, k)) << k;
  }
  double ten_k = 1.0;  // 10^k is exact as a double up to k = 22
  for (int k = 0; k <= 22; ++k, ten_k *= 10.0) {
    EXPECT_EQ(store_double(power(10.0, static_cast<double>(k))), ten_k) << k;
  }
  float ten_k_single = 1.0f;  // and as a single up to k = 10
  for (int k = 0; k <= 10; ++k, ten_k_single *= 10.0f) {
    EXPECT_EQ(store_single(power(10.0, static_cast<double>(k))), ten_k_single) << k;
  }
}

TEST(Power, SquaresAndRootsAreWithinAFewUnitsOfTheExtendedResult) {
  const long double unit = std::numeric_limits<long double>::epsilon();
  for (double x : {2.0, 3.0, 0.1, 1e-300, 1e300, 12345.678}) {
    const long double lx = x;
    EXPECT_NEAR(static_cast<double>(value_of(power(x, 2.0)) / (lx * lx)), 1.0,
                static_cast<double>(8 * unit))
        << x;
    EXPECT_NEAR(static_cast<double>(value_of(power(x, 0.5)) / std::sqrt(lx)), 1.0,
                static_cast<double>(8 * unit))
        << x;
  }
  EXPECT_EQ(store_double(power(-3.0, 3.0)), -27.0);  // negated for an odd exponent
  EXPECT_EQ(store_double(power(-3.0, 2.0)), 9.0);
  EXPECT_EQ(value_of(power(2.0, -2.0)), 0.25L);
}

TEST(Power, BeyondTheBoundOverflowsAboveAndVanishesBelow) {
  EXPECT_EQ(power(2.0, 32767.5).fault(), ArithmeticFault::power_overflow);
  EXPECT_EQ(power(2.0, 32767.25).fault(), ArithmeticFault::overflow);  // beyond extended range
  EXPECT_EQ(value_of(power(2.0, -32767.5)), 0.0L);
  EXPECT_EQ(value_of(power(2.0, -16400.0)), std::ldexp(1.0L, -16400));  // a denormal, no fault
}

TEST(Power, DomainFaults) {
  // A negative base takes whole exponents only, whatever their size.
  for (double y : {0.5, 1.5, 2.5, -1.5, 3.25, 1e6 + 0.5}) {
    EXPECT_EQ(power(-2.0, y).fault(), ArithmeticFault::power_domain) << y;
  }
  EXPECT_EQ(power(0.0, -1.0).fault(), ArithmeticFault::power_domain);
  EXPECT_EQ(power(-2.0, 0x1p64).fault(), ArithmeticFault::power_domain);
  EXPECT_EQ(value_of(power(-2.0, -1.0)), -0.5L);
}

TEST(Operations, FaultsOfTheTable) {
  struct Case {
    X result;
    ArithmeticFault fault;
  };
  const double huge = std::numeric_limits<double>::max();
  const X big = power(2.0, 16000.0);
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
      {X(huge) * huge, ArithmeticFault::none},  // within the extended range
  };
  for (const Case& c : cases) EXPECT_EQ(c.result.fault(), c.fault) << &c - cases;
}

TEST(Operations, RoundToTheSixtyFourBitSignificand) {
  // 1 + 2^-64 is a tie between 1 and 1 + 2^-63: to even gives 1.
  EXPECT_EQ(value_of(X(1.0) + 0x1p-64), 1.0L);
  EXPECT_EQ(value_of(X(1.0) + 0x1p-63), 1.0L + 0x1p-63L);
  // A sum that is exact in extended but not in double rounds on the store.
  EXPECT_EQ(store_double(X(1.0) + 0x1p-53), 1.0);
  EXPECT_EQ(store_double((X(1.0) + 0x1p-53) + 0x1p-60), 1.0 + 0x1p-52);
  // (a*b - c*d) rounds every step to 64 bits, not to 53.
  const double third = 1.0 / 3.0;
  EXPECT_EQ(value_of((X(third) * 3.0) - 1.0), static_cast<long double>(third) * 3.0L - 1.0L);
  EXPECT_NE(value_of((X(third) * 3.0) - 1.0), 0.0L);
}

TEST(RoundToInt16, NearestTiesToEven) {
  struct Case {
    double in;
    int out;
  };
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
                        {0.49999999999999994, 0}};
  for (const Case& c : cases) EXPECT_EQ(round_to_int16(c.in), c.out) << c.in;
}

TEST(CompareReals, ExactWithoutTolerance) {
  EXPECT_EQ(compare_reals(1.0, 1.0), std::strong_ordering::equal);
  EXPECT_EQ(compare_reals(0.0, -0.0), std::strong_ordering::equal);
  EXPECT_EQ(compare_reals(X(1.0) + 0x1p-63, 1.0), std::strong_ordering::greater);
  EXPECT_EQ(compare_reals(5E-16, 5.0000000000000004E-16), std::strong_ordering::equal);
  EXPECT_EQ(compare_reals(4.9999999999999996E-16, 5E-16), std::strong_ordering::less);
  EXPECT_EQ(compare_reals(9.0f, 9.0), std::strong_ordering::equal);
}

TEST(Store, UnderflowAndIntermediatesBeyondTheDoubleRange) {
  const double huge = std::numeric_limits<double>::max();
  // The product leaves the double range, the quotient comes back into it.
  EXPECT_EQ(store_double((X(huge) * 4.0) / 8.0), huge / 2.0);
  // Below the smallest denormal: stored as 0 without fault.
  EXPECT_EQ(store_double(X(1e-300) * 1e-300), 0.0);
  EXPECT_EQ(store_single(X(1e-30) * 1e-30), 0.0f);
  EXPECT_EQ(store_double(X(0x1p-1000) * 0x1p-70), 0x1p-1070);  // denormal
  // Just below 2^1024 rounds to the largest double; 2^128 - 2^103 to the
  // largest single only when below the halfway point.
  EXPECT_EQ(store_double(X(huge) + 0x1p969), huge);
  EXPECT_EQ(store_single(X(0x1p128) - 0x1p104), std::numeric_limits<float>::max());
}

// Each case is one statement that must end the run with the message.
class ArithmeticFaultReport : public RunFixture {};

TEST_F(ArithmeticFaultReport, EndsTheRunWithTheErrorOfTheFault) {
  const double huge = std::numeric_limits<double>::max();
  struct Case {
    std::function<void()> statement;
    const char* message;
  };
  const Case cases[] = {
      {[] { (void)store_double(X(1.0) / 0.0); }, "Division by zero in module"},
      {[] { (void)store_double(X(0.0) / 0.0); }, "Overflow in module"},
      {[] { (void)store_double(power(-2.0, 0.5)); }, "Illegal function call in module"},
      {[] { (void)store_double(power(-2.0, 1.5)); }, "Illegal function call in module"},
      {[] { (void)store_double(power(0.0, -1.0)); }, "Illegal function call in module"},
      {[] { (void)store_double(power(10.0, 10000.0)); }, "Overflow in module"},
      {[&] { (void)store_double(X(huge) * 2.0); }, "Overflow in module"},
      {[&] { (void)store_double(X(huge) + 0x1p970); }, "Overflow in module"},  // rounds to 2^1024
      {[] { (void)store_single(X(0x1p128) - 0x1p103); }, "Overflow in module"},
      {[] { (void)round_to_int16(32767.5); }, "Overflow in module"},
      {[] { (void)round_to_int16(-32768.51); }, "Overflow in module"},
      {[] { (void)round_to_int16(1e300); }, "Overflow in module"},
      {[] { (void)compare_reals(1.0, X(2.0) / 0.0); }, "Division by zero in module"},
  };
  for (const Case& c : cases) {
    const std::string before = printed();
    EXPECT_TRUE(ends_run(c.statement)) << c.message;
    EXPECT_NE(printed().find(c.message, before.size()), std::string::npos)
        << c.message << " in: " << printed().substr(before.size());
  }
}

}  // namespace
}  // namespace breltomi::numerics
