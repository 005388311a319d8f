#include "numerics/arithmetic.h"

// The extended format is emulated with GNU MPFR: numbers of 64-bit precision,
// the exponent range of the format, and mpfr_subnormalize for its gradual
// underflow. Every result is first rounded to 64 bits with an exponent range
// wide enough for any exact result of the format's operands, then brought into
// the format's range: beyond it is an overflow, below its normal range it is
// rounded again to the subnormal's precision, which mpfr_subnormalize does
// from the first rounding's direction so that the value is rounded only once.
#include <cmath>
#include <cstdint>  // before mpfr.h, which then declares its intmax_t functions

#include <gmp.h>
#include <mpfr.h>

#include "console/errors.h"

namespace breltomi::numerics {

namespace {

constexpr mpfr_prec_t significand_bits = 64;
// MPFR's exponent e stands for a significand in [1/2, 1): 2^e is one more than
// the format's exponent. The smallest subnormal is 2^-16445, the largest
// finite value just below 2^16384.
constexpr mpfr_exp_t format_emin = -16445 + 1;
constexpr mpfr_exp_t format_emax = 16383 + 1;

static_assert(significand_bits % GMP_NUMB_BITS == 0, "the significand fills whole limbs");
constexpr int limb_count = significand_bits / GMP_NUMB_BITS;

// A 64-bit MPFR number whose significand lives in this object, so that no
// operation allocates. Not copyable: the MPFR record points into the object.
class Number {
 public:
  Number() { mpfr_custom_init_set(number_, MPFR_ZERO_KIND, 0, significand_bits, limbs_); }
  explicit Number(const ExtendedParts& p) {
    const int kind = p.significand == 0 ? MPFR_ZERO_KIND : MPFR_REGULAR_KIND;
    for (int i = 0; i < limb_count; ++i) {
      limbs_[i] = static_cast<mp_limb_t>(p.significand >> (i * GMP_NUMB_BITS));
    }
    mpfr_custom_init_set(number_, p.negative ? -kind : kind, p.exponent + 1, significand_bits,
                         limbs_);
  }
  Number(const Number&) = delete;
  Number& operator=(const Number&) = delete;

  mpfr_ptr get() { return number_; }
  mpfr_srcptr get() const { return number_; }

  // The parts of a zero or regular value.
  ExtendedParts parts() const {
    ExtendedParts p;
    p.negative = mpfr_signbit(number_) != 0;
    if (mpfr_zero_p(number_)) return p;
    const auto* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(number_));
    for (int i = 0; i < limb_count; ++i) {
      p.significand |= static_cast<std::uint64_t>(limbs[i]) << (i * GMP_NUMB_BITS);
    }
    p.exponent = static_cast<std::int32_t>(mpfr_custom_get_exp(number_) - 1);
    return p;
  }

 private:
  mp_limb_t limbs_[limb_count];
  mpfr_t number_;
};

// For its lifetime MPFR works with the widest exponent range, so that the
// first rounding of a result never over- or underflows; the caller's range
// comes back at the end. MPFR keeps the range per thread.
class WideRange {
 public:
  WideRange() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }
  ~WideRange() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  WideRange(const WideRange&) = delete;
  WideRange& operator=(const WideRange&) = delete;

  // `r` holds the exact result rounded to 64 bits, `ternary` the sign of r
  // minus the exact result. Gives the value of the format: an overflow beyond
  // its range, a subnormal or zero below its normal range.
  X extended(Number& r, int ternary) {
    mpfr_set_emin(format_emin);
    mpfr_set_emax(format_emax);
    ternary = mpfr_check_range(r.get(), ternary, MPFR_RNDN);
    mpfr_subnormalize(r.get(), ternary, MPFR_RNDN);
    X result = mpfr_inf_p(r.get()) ? X::faulted(ArithmeticFault::overflow) : X::extended(r.parts());
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    return result;
  }

 private:
  mpfr_exp_t emin_;
  mpfr_exp_t emax_;
};

// A finite double or single as an extended value; infinities and NaNs, which
// no computation of the program hands in, are the faults they would have been.
template <class Set>
X entered(Set set) {
  WideRange range;
  Number r;
  const int ternary = set(r.get());
  if (mpfr_nan_p(r.get())) return X::faulted(ArithmeticFault::invalid_operation);
  if (mpfr_inf_p(r.get())) return X::faulted(ArithmeticFault::overflow);
  return range.extended(r, ternary);
}

// The fault a binary operation passes on, if any.
ArithmeticFault first_fault(X a, X b) {
  return a.failed() ? a.fault() : b.fault();
}

using Binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

X rounded(Binary operation, X a, X b) {
  if (a.failed() || b.failed()) return X::faulted(first_fault(a, b));
  WideRange range;
  const Number x(a.parts());
  const Number y(b.parts());
  Number r;
  const int ternary = operation(r.get(), x.get(), y.get(), MPFR_RNDN);
  return range.extended(r, ternary);
}

[[noreturn]] void raise(ArithmeticFault fault, SourceLocation where) {
  console::fatal_error(error_code_of(fault), where);
}

X negated(X a) {
  ExtendedParts p = a.parts();
  p.negative = !p.negative;
  return X::extended(p);
}

// Whether a whole number is odd; |value| < 2^64.
bool is_odd(X whole) {
  const ExtendedParts& p = whole.parts();
  if (p.significand == 0 || p.exponent > 63 || p.exponent < 0) return false;
  return ((p.significand >> (63 - p.exponent)) & 1) != 0;
}

// The nearest whole number, ties to even (exact: the format holds it).
X nearest_whole(X value) {
  WideRange range;
  const Number x(value.parts());
  Number r;
  const int ternary = mpfr_rint(r.get(), x.get(), MPFR_RNDN);
  return range.extended(r, ternary);
}

}  // namespace

X::X(double value) : X(entered([value](mpfr_ptr r) { return mpfr_set_d(r, value, MPFR_RNDN); })) {}

X::X(float value) : X(entered([value](mpfr_ptr r) { return mpfr_set_flt(r, value, MPFR_RNDN); })) {}

X X::integer(std::int64_t value) {
  return entered([value](mpfr_ptr r) { return mpfr_set_sj(r, value, MPFR_RNDN); });
}

X X::integer(std::uint64_t value) {
  return entered([value](mpfr_ptr r) { return mpfr_set_uj(r, value, MPFR_RNDN); });
}

X operator+(X a, X b) {
  return rounded(mpfr_add, a, b);
}

X operator-(X a, X b) {
  return rounded(mpfr_sub, a, b);
}

X operator*(X a, X b) {
  return rounded(mpfr_mul, a, b);
}

X operator/(X a, X b) {
  if (a.failed() || b.failed()) return X::faulted(first_fault(a, b));
  if (b.is_zero()) {
    // 0/0 is an invalid operation, which decides over the division by zero.
    return X::faulted(a.is_zero() ? ArithmeticFault::invalid_operation
                                  : ArithmeticFault::division_by_zero);
  }
  return rounded(mpfr_div, a, b);
}

X abs(X a) {
  if (a.failed()) return a;
  ExtendedParts p = a.parts();
  p.negative = false;
  return X::extended(p);
}

bool is_whole(X value) {
  const Number x(value.parts());
  return mpfr_integer_p(x.get()) != 0;
}

X floor(X value) {
  if (value.failed()) return value;
  WideRange range;
  const Number x(value.parts());
  Number r;
  const int ternary = mpfr_floor(r.get(), x.get());
  return range.extended(r, ternary);
}

X scaled_log2(X y, X x) {
  if (x.failed() || y.failed()) return X::faulted(first_fault(x, y));
  WideRange range;
  const Number magnitude(abs(x).parts());
  const Number factor(y.parts());
  Number t;
  if (x.parts().significand == std::uint64_t{1} << 63) {
    // A power of two: log2|x| is its whole exponent, one rounding of the product.
    const int ternary = mpfr_mul_si(t.get(), factor.get(), x.parts().exponent, MPFR_RNDN);
    return range.extended(t, ternary);
  }
  // Otherwise log2|x| is irrational, and so is the product: it is never a
  // 64-bit value nor halfway between two, and a wide enough approximation
  // decides the rounding (Ziv's strategy: widen until it does).
  mpfr_t log, product;
  mpfr_prec_t precision = significand_bits + 32;
  mpfr_inits2(precision, log, product, static_cast<mpfr_ptr>(nullptr));
  for (;;) {
    mpfr_log2(log, magnitude.get(), MPFR_RNDN);
    mpfr_mul(product, log, factor.get(), MPFR_RNDN);
    // Two roundings at `precision`, the first scaled by |y| < 2^EXP(y):
    // |product - y log2|x|| < 2^(EXP(product) - precision + 1).
    if (mpfr_can_round(product, precision - 1, MPFR_RNDN, MPFR_RNDZ, significand_bits + 1)) {
      break;
    }
    precision += precision / 2;
    mpfr_set_prec(log, precision);
    mpfr_set_prec(product, precision);
  }
  const int ternary = mpfr_set(t.get(), product, MPFR_RNDN);
  mpfr_clears(log, product, static_cast<mpfr_ptr>(nullptr));
  return range.extended(t, ternary);
}

X exp2_minus_one(X f) {
  if (f.failed()) return f;
  WideRange range;
  const Number x(f.parts());
  Number r;
  const int ternary = mpfr_exp2m1(r.get(), x.get(), MPFR_RNDN);
  return range.extended(r, ternary);
}

X power(X x, X y) {
  if (x.failed() || y.failed()) return X::faulted(first_fault(x, y));
  if (y.is_zero()) return 1.0;
  if (x.is_zero()) {
    if (!y.is_negative()) return 0.0;
    return X::faulted(ArithmeticFault::power_domain);
  }
  bool negate = false;
  if (x.is_negative()) {
    // A negative base takes whole exponents of magnitude 1 to below 2^64 only.
    const ExtendedParts& e = y.parts();
    if (e.exponent < 0 || e.exponent > 63 || !is_whole(y)) {
      return X::faulted(ArithmeticFault::power_domain);
    }
    negate = is_odd(y);
  }
  const X t = scaled_log2(y, x);
  // Beyond the extended range t is far past the bound, on the side of its sign.
  if (t.failed() || compare_reals(abs(t), 32767.5) >= 0) {
    // t is positive when y and log2|x| have the same sign.
    const bool positive =
        t.failed() ? y.is_negative() == (compare_reals(abs(x), 1.0) < 0) : !t.is_negative();
    if (positive) {
      return X::faulted(ArithmeticFault::power_overflow);
    }
    return 0.0;
  }
  // t = n + f with n whole and |f| <= 1/2, both exact: 2^n scales exactly,
  // 2^f is close to 1.
  const X n = nearest_whole(t);
  const X f = t - n;
  X r = exp2_minus_one(abs(f)) + 1.0;
  if (f.is_negative()) r = X(1.0) / r;
  X result = r;
  if (!n.is_zero()) {
    WideRange range;
    Number scaled(r.parts());
    const long whole = static_cast<long>(mpfr_get_si(Number(n.parts()).get(), MPFR_RNDN));
    const int ternary = mpfr_mul_2si(scaled.get(), scaled.get(), whole, MPFR_RNDN);
    // Beyond the extended range while t is still below the bound: an overflow.
    result = range.extended(scaled, ternary);
  }
  if (negate && !result.failed()) result = negated(result);
  return result;
}

double store_double(X value, SourceLocation where) {
  if (value.failed()) raise(value.fault(), where);
  const Number x(value.parts());
  const double stored = mpfr_get_d(x.get(), MPFR_RNDN);
  if (std::isinf(stored)) raise(ArithmeticFault::overflow, where);
  return stored;
}

float store_single(X value, SourceLocation where) {
  if (value.failed()) raise(value.fault(), where);
  const Number x(value.parts());
  const float stored = mpfr_get_flt(x.get(), MPFR_RNDN);
  if (std::isinf(stored)) raise(ArithmeticFault::overflow, where);
  return stored;
}

std::int16_t round_to_int16(X value, SourceLocation where) {
  if (value.failed()) raise(value.fault(), where);
  // Beyond 2^16 in magnitude it cannot round into range.
  if (!value.is_zero() && value.parts().exponent >= 16) {
    raise(ArithmeticFault::invalid_operation, where);
  }
  const Number x(value.parts());
  const long whole = mpfr_get_si(x.get(), MPFR_RNDN);
  if (whole < -32768 || whole > 32767) raise(ArithmeticFault::invalid_operation, where);
  return static_cast<std::int16_t>(whole);
}

std::strong_ordering compare_reals(X a, X b, SourceLocation where) {
  if (a.failed()) raise(a.fault(), where);
  if (b.failed()) raise(b.fault(), where);
  const Number x(a.parts());
  const Number y(b.parts());
  const int order = mpfr_cmp(x.get(), y.get());
  if (order < 0) return std::strong_ordering::less;
  if (order > 0) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

}  // namespace breltomi::numerics
