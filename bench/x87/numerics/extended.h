#pragma once
// The benchmarks' baseline: the extended value X as the x87 unit's long
// double, with Linux's default extended precision and the C library's log2l
// and exp2l (arithmetic.cpp beside this). It stands in for the program's
// numerics/extended.h when bench/ builds the numeric phases on it; the rest of
// numerics/arithmetic.h is the program's own.

#include <limits>

#include "numerics/arithmetic_fault.h"

namespace breltomi::numerics {

static_assert(std::numeric_limits<long double>::radix == 2);
static_assert(std::numeric_limits<long double>::digits == 64,
              "the extended format needs a 64-bit significand");
static_assert(std::numeric_limits<long double>::max_exponent == 16384);

// An extended intermediate value, or the fault that ended its computation.
class [[nodiscard]] X {
 public:
  // Doubles and singles enter exactly. There is deliberately no conversion
  // from integers: a constant is written as the double or single it is.
  constexpr X(double value) : value_(value) {}
  constexpr X(float value) : value_(value) {}

  static constexpr X extended(long double value) { return X(value, ArithmeticFault::none); }
  static constexpr X faulted(ArithmeticFault fault) { return X(0.0L, fault); }

  constexpr long double value() const { return value_; }
  constexpr ArithmeticFault fault() const { return fault_; }
  constexpr bool failed() const { return fault_ != ArithmeticFault::none; }

 private:
  constexpr X(long double value, ArithmeticFault fault) : value_(value), fault_(fault) {}

  long double value_;
  ArithmeticFault fault_ = ArithmeticFault::none;
};

}  // namespace breltomi::numerics
