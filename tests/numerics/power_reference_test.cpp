// power's inner steps and results against a reference worked out here at 256
// bits: y log2|x| and 2^f - 1 are each the exact value rounded once, so the
// 256-bit value rounded to 64 bits must match them bit for bit (the reference
// checks that its own 256 bits decide the rounding).
#include <gtest/gtest.h>

#include <gmp.h>
#include <mpfr.h>
#include <cstdint>

#include "numerics/arithmetic.h"

namespace breltomi::numerics {
namespace {

constexpr mpfr_prec_t wide = 256;

// An MPFR number at a given precision, freed at the end of its scope.
class Wide {
 public:
  explicit Wide(mpfr_prec_t precision = wide) { mpfr_init2(value_, precision); }
  ~Wide() { mpfr_clear(value_); }
  Wide(const Wide&) = delete;
  Wide& operator=(const Wide&) = delete;
  mpfr_ptr get() { return value_; }

 private:
  mpfr_t value_;
};

void set(mpfr_ptr target, X x) {
  const ExtendedParts& p = x.parts();
  mpfr_set_uj_2exp(target, p.significand, p.exponent - 63, MPFR_RNDN);
  if (p.negative) mpfr_neg(target, target, MPFR_RNDN);
}

// The extended value nearest a wide approximation whose error is below
// 2^(EXP(approximation) - error_bits); none of the values below comes near the
// subnormal range or the ends of the exponent range.
X nearest_extended(mpfr_ptr approximation, mpfr_exp_t error_bits = wide - 2) {
  // The rounding to 64 bits must not depend on the error.
  EXPECT_TRUE(mpfr_zero_p(approximation) ||
              mpfr_can_round(approximation, error_bits, MPFR_RNDN, MPFR_RNDN, 64))
      << "the reference cannot decide this rounding at 256 bits";
  Wide rounded(64);
  mpfr_set(rounded.get(), approximation, MPFR_RNDN);
  ExtendedParts p;
  p.negative = mpfr_signbit(rounded.get()) != 0;
  if (!mpfr_zero_p(rounded.get())) {
    const mpfr_exp_t e = mpfr_get_exp(rounded.get());
    mpfr_mul_2si(rounded.get(), rounded.get(), 64 - e, MPFR_RNDN);
    mpfr_abs(rounded.get(), rounded.get(), MPFR_RNDN);
    p.significand = mpfr_get_uj(rounded.get(), MPFR_RNDN);
    p.exponent = static_cast<std::int32_t>(e - 1);
  }
  return X::extended(p);
}

X reference_log_product(X y, X x) {
  Wide a, b;
  set(a.get(), abs(x));
  mpfr_log2(a.get(), a.get(), MPFR_RNDN);
  set(b.get(), y);
  mpfr_mul(a.get(), a.get(), b.get(), MPFR_RNDN);
  return nearest_extended(a.get());
}

X reference_exp2_minus_one(X f) {
  Wide a;
  set(a.get(), f);
  mpfr_exp2(a.get(), a.get(), MPFR_RNDN);       // in [1/2^(1/2), 2^(1/2)]: error below 2^-256
  mpfr_sub_ui(a.get(), a.get(), 1, MPFR_RNDN);  // exact
  return nearest_extended(a.get(), wide + mpfr_get_exp(a.get()));
}

// The steps of power from the reference's two values, each further step
// rounded to 64 bits as the arithmetic rules say.
X reference_power(X x, X y, X t) {
  Wide tw(64), n(64), f(64);
  set(tw.get(), t);
  mpfr_rint(n.get(), tw.get(), MPFR_RNDN);
  mpfr_sub(f.get(), tw.get(), n.get(), MPFR_RNDN);  // exact
  const X fraction = nearest_extended(f.get());
  Wide r(64);
  set(r.get(), reference_exp2_minus_one(abs(fraction)));
  mpfr_add_ui(r.get(), r.get(), 1, MPFR_RNDN);
  if (mpfr_sgn(f.get()) < 0) mpfr_ui_div(r.get(), 1, r.get(), MPFR_RNDN);
  mpfr_mul_2si(r.get(), r.get(), mpfr_get_si(n.get(), MPFR_RNDN), MPFR_RNDN);
  if (x.is_negative()) {
    Wide half;
    set(half.get(), y);
    mpfr_div_2ui(half.get(), half.get(), 1, MPFR_RNDN);
    if (!mpfr_integer_p(half.get())) mpfr_neg(r.get(), r.get(), MPFR_RNDN);  // odd y
  }
  return nearest_extended(r.get());
}

// The neighbour of t on the other side of the exact product: what a log2
// that is off by less than a unit in the last place may give instead.
X other_neighbour(X t, X y, X x) {
  Wide exact, rounded(64);
  set(exact.get(), abs(x));
  mpfr_log2(exact.get(), exact.get(), MPFR_RNDN);
  Wide factor;
  set(factor.get(), y);
  mpfr_mul(exact.get(), exact.get(), factor.get(), MPFR_RNDN);
  set(rounded.get(), t);
  if (mpfr_cmp(exact.get(), rounded.get()) > 0) {
    mpfr_nextabove(rounded.get());
  } else {
    mpfr_nextbelow(rounded.get());
  }
  return nearest_extended(rounded.get());
}

::testing::AssertionResult same(X a, X b) {
  if (a.failed() || b.failed() || a.parts() != b.parts()) {
    return ::testing::AssertionFailure()
           << std::hex << a.parts().significand << " 2^" << std::dec << a.parts().exponent
           << " against " << std::hex << b.parts().significand << " 2^" << std::dec
           << b.parts().exponent;
  }
  return ::testing::AssertionSuccess();
}

// Squares and roots whose stored double depends on the last bit of t: with
// t's other neighbour (a log2 faithful but not correctly rounded, such as a C
// library's) the stored result is one unit of the double off.
TEST(PowerReference, ResultsThatDependOnTheLastBitOfT) {
  struct Case {
    double x, y;
  };
  const Case cases[] = {
      {0x1.c9195abd6fd88p-25, 2.0}, {0x1.dfeae0e4ed8dap-13, 2.0}, {0x1.40198e5de8c96p-18, 2.0},
      {0x1.c5f0907a619adp+24, 0.5}, {0x1.475093171d6dp-4, 2.0},   {0x1.37dd566b833a4p-3, 0.5},
      {0x1.43c4884164856p+15, 2.0}, {0x1.a0206f67c5b23p+27, 2.0}, {0x1.c065cc3afb2dep+21, 2.0},
  };
  for (const Case& c : cases) {
    const X t = reference_log_product(c.y, c.x);
    EXPECT_TRUE(same(scaled_log2(c.y, c.x), t)) << std::hexfloat << c.x;
    const X expected = reference_power(c.x, c.y, t);
    const X got = power(c.x, c.y);
    EXPECT_TRUE(same(got, expected)) << std::hexfloat << c.x << " ^ " << c.y;
    // The case matters: the other neighbour of t changes the stored digits.
    const double with_other_t =
        store_double(reference_power(c.x, c.y, other_neighbour(t, c.y, c.x)));
    EXPECT_NE(store_double(got), with_other_t) << std::hexfloat << c.x << " ^ " << c.y;
  }
}

// t = y log2|x| over bases near 1, far from it, and exponents of every size.
TEST(PowerReference, ScaledLogarithmIsTheExactProductRoundedOnce) {
  struct Case {
    X y, x;
  };
  const Case cases[] = {
      {2.0, 3.0},
      {0.5, 10.0},
      {15.0, 10.0},
      {-7.0, 10.0},
      {2.0, 1.0 + 0x1p-52},  // log2 near 0: relative rounding still holds
      {2.0, 1.0 - 0x1p-53},
      {X(1.0) + 0x1p-63, X(1.0) + 0x1p-63},
      {0.5, 0x1.fffffffffffffp+1023},
      {2.0, 0x1p-1074 * 3.0},
      {3.0, -5.0},  // the base's magnitude
      {0x1p-60, 7.0},
      {1e300, 1.5},
      {2.0, 1024.0},  // a power of two: the product of whole numbers
      {X(1.0) / 3.0, 0x1p-1000},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same(scaled_log2(c.y, c.x), reference_log_product(c.y, c.x))) << &c - cases;
  }
}

// Hard cases for the rounding of t: y log2|x| within 2^-44 of a unit in its
// last place from a halfway point between two extended values, built with
// MPFR at 512 bits by tests/generators/power_cases.cpp. An approximation of
// the product that only just tells the two neighbours of t apart, without
// room to tell which side of the halfway point it is on, rounds about half
// of them the wrong way.
TEST(PowerReference, ScaledLogarithmNextToHalfwayPoints) {
  struct Case {
    ExtendedParts x, y, t;
  };
  const Case cases[] = {
#include "numerics/power_hard_cases.inc"
  };
  for (const Case& c : cases) {
    const X x = X::extended(c.x);
    const X y = X::extended(c.y);
    const X t = X::extended(c.t);
    EXPECT_TRUE(same(reference_log_product(y, x), t)) << "the table, case " << &c - cases;
    EXPECT_TRUE(same(scaled_log2(y, x), t)) << "case " << &c - cases;
  }
}

TEST(PowerReference, TwoToTheFractionLessOneIsRoundedOnce) {
  const X cases[] = {0.5,
                     -0.5,
                     0.25,
                     -0.375,
                     0x1p-10,
                     0x1p-40,
                     0x1p-64,
                     -0x1p-64,
                     X(0.5) - 0x1p-64,
                     X(1.0) / 3.0,
                     0x1.8p-30 * (X(1.0) + 0x1p-63),
                     0.1,
                     -0.1};
  for (const X& f : cases) {
    EXPECT_TRUE(same(exp2_minus_one(f), reference_exp2_minus_one(f))) << &f - cases;
  }
}

// Powers spread over bases and exponents, against the reference's steps.
TEST(PowerReference, ResultsAreTheStepsOfTheReference) {
  struct Case {
    double x, y;
  };
  const Case cases[] = {{2.0, 0.5},       {3.0, 2.0},      {10.0, -3.0},    {10.0, 15.0},
                        {-10.0, 3.0},     {-1.5, -5.0},    {1e-300, 0.5},   {1e300, 2.0},
                        {7.0, 1.0 / 3.0}, {0.999, 1000.0}, {123.456, -0.5}, {5e-324, 0.5}};
  for (const Case& c : cases) {
    const X t = reference_log_product(c.y, c.x);
    EXPECT_TRUE(same(power(c.x, c.y), reference_power(c.x, c.y, t))) << c.x << " ^ " << c.y;
  }
}

}  // namespace
}  // namespace breltomi::numerics
