#include "numerics/arithmetic.h"

#include <cmath>

#include "console/errors.h"

namespace breltomi::numerics {
namespace {

// The fault a binary operation passes on, if any.
ArithmeticFault first_fault(X a, X b) {
  // With neither operand failed this gives none, so it is called only after that test.
  return a.failed() ? a.fault() : b.fault();
}

// Finite operands give an infinite result only by leaving the extended range.
X checked(long double result) {
  if (std::isinf(result)) return X::faulted(ArithmeticFault::overflow);
  return X::extended(result);
}

// Declared noreturn, so the code after a raise() may rely on a value without a fault.
[[noreturn]] void raise(ArithmeticFault fault, SourceLocation where) {
  console::fatal_error(error_code_of(fault), where);
}

// Nearest integer, ties to even, for |v| < 2^62; the subtraction is exact.
long double nearest_even(long double v) {
  // Floor makes rest lie in 0 to 1 for negative values too: 2.5 gives 2, 3.5 gives 4, and -2.5 has
  // below = -3, which is odd, so it gives -2.
  const long double below = std::floor(v);
  const long double rest = v - below;
  if (rest > 0.5L) return below + 1.0L;
  if (rest < 0.5L) return below;
  return std::fmod(below, 2.0L) == 0.0L ? below : below + 1.0L;
}

bool is_whole(long double v) {
  return std::floor(v) == v;
}

}  // namespace

X operator+(X a, X b) {
  if (a.failed() || b.failed()) return X::faulted(first_fault(a, b));
  return checked(a.value() + b.value());
}

X operator-(X a, X b) {
  if (a.failed() || b.failed()) return X::faulted(first_fault(a, b));
  return checked(a.value() - b.value());
}

X operator*(X a, X b) {
  if (a.failed() || b.failed()) return X::faulted(first_fault(a, b));
  return checked(a.value() * b.value());
}

X operator/(X a, X b) {
  if (a.failed() || b.failed()) return X::faulted(first_fault(a, b));
  // Negative zero compares equal to zero, so it is caught here as well.
  if (b.value() == 0.0L) {
    // 0/0 is an invalid operation, which decides over the division by zero.
    return X::faulted(a.value() == 0.0L ? ArithmeticFault::invalid_operation
                                        : ArithmeticFault::division_by_zero);
  }
  return checked(a.value() / b.value());
}

X abs(X a) {
  if (a.failed()) return a;
  return X::extended(std::fabs(a.value()));
}

X power(X x, X y) {
  if (x.failed() || y.failed()) return X::faulted(first_fault(x, y));
  const long double base = x.value();
  const long double exponent = y.value();
  // Decided before the base is looked at, so 0 to the power 0 is 1.
  if (exponent == 0.0L) return X::extended(1.0L);
  if (base == 0.0L) {
    if (exponent > 0.0L) return X::extended(0.0L);
    return X::faulted(ArithmeticFault::power_domain);
  }
  bool negate = false;
  if (base < 0.0L) {
    // A negative base takes whole exponents of magnitude 1 to below 2^64 only.
    const long double magnitude = std::fabs(exponent);
    if (magnitude < 1.0L || magnitude >= 0x1p64L || !is_whole(exponent)) {
      return X::faulted(ArithmeticFault::power_domain);
    }
    // The logarithm below sees only |x|, so the sign is kept apart: (-2)^3 computes 8 and negates
    // it.
    negate = std::fmod(magnitude, 2.0L) != 0.0L;
  }
  const long double t = exponent * std::log2(std::fabs(base));
  // This bound also keeps n small enough for the cast to int. A large negative t is an underflow
  // and gives 0 without fault.
  if (std::fabs(t) >= 32767.5L) {
    if (t > 0.0L) return X::faulted(ArithmeticFault::power_overflow);
    return X::extended(0.0L);
  }
  // t = n + f with n whole and |f| <= 1/2: 2^n is exact, 2^f close to 1.
  const long double n = nearest_even(t);
  // For t = 3.5, n is 4 and f is -0.5; r becomes 1/1.41421 = 0.70711, and scaling by 2^4 gives
  // 11.3137.
  const long double f = t - n;
  long double r = (std::exp2(std::fabs(f)) - 1.0L) + 1.0L;
  if (f < 0.0L) r = 1.0L / r;
  const long double result = std::ldexp(r, static_cast<int>(n));
  // Beyond the extended range while t is still below the bound: an overflow.
  if (std::isinf(result)) return X::faulted(ArithmeticFault::overflow);
  return X::extended(negate ? -result : result);
}

double store_double(X value, SourceLocation where) {
  // A faulted X holds the value 0, which would be stored as a plausible result without this test.
  if (value.failed()) raise(value.fault(), where);
  const double stored = static_cast<double>(value.value());
  if (std::isinf(stored)) raise(ArithmeticFault::overflow, where);
  return stored;
}

float store_single(X value, SourceLocation where) {
  if (value.failed()) raise(value.fault(), where);
  const float stored = static_cast<float>(value.value());
  if (std::isinf(stored)) raise(ArithmeticFault::overflow, where);
  return stored;
}

std::int16_t round_to_int16(X value, SourceLocation where) {
  if (value.failed()) raise(value.fault(), where);
  const long double v = value.value();
  // Written as a negation so that an unordered comparison is refused too; it also keeps v within
  // the range nearest_even() accepts.
  if (!(std::fabs(v) < 65536.0L)) raise(ArithmeticFault::invalid_operation, where);
  const long double whole = nearest_even(v);
  // The range is tested after rounding: 32767.5 becomes 32768 and is refused, while -32768.5
  // becomes -32768 and is accepted.
  if (whole < -32768.0L || whole > 32767.0L) raise(ArithmeticFault::invalid_operation, where);
  return static_cast<std::int16_t>(whole);
}

std::strong_ordering compare_reals(X a, X b, SourceLocation where) {
  if (a.failed()) raise(a.fault(), where);
  if (b.failed()) raise(b.fault(), where);
  if (a.value() < b.value()) return std::strong_ordering::less;
  if (a.value() > b.value()) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

}  // namespace breltomi::numerics
