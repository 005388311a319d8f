#pragma once
// The extended value X of the arithmetic (arithmetic.h): the 80-bit format
// in software on GNU MPFR, every step rounded correctly, the same on every
// processor.

#include <cstdint>

#include "numerics/arithmetic_fault.h"

namespace breltomi::numerics {

// An extended value by its parts: magnitude = significand x 2^(exponent - 63).
// The significand is 0 for a zero and otherwise has its top bit set, also for
// the subnormal values (exponent below -16382), whose low bits are then 0.
// The format's range: exponent from -16445 (the smallest subnormal) to 16383.
struct ExtendedParts {
  bool negative = false;
  std::uint64_t significand = 0;
  std::int32_t exponent = 0;

  friend bool operator==(const ExtendedParts&, const ExtendedParts&) = default;
};

// An extended intermediate value, or the fault that ended its computation.
// The arithmetic is done in software, the same on every processor: each
// operation is rounded correctly to the extended format.
class [[nodiscard]] X {
 public:
  // Doubles and singles enter exactly. There is deliberately no implicit
  // conversion from integers: a constant is written as the double or single
  // it is.
  X(double value);
  X(float value);

  // Whole numbers enter exactly: every 64-bit integer fits the significand.
  static X integer(std::int64_t value);
  static X integer(std::uint64_t value);
  // `parts` must describe a value of the format (see ExtendedParts).
  static constexpr X extended(ExtendedParts parts) { return X(parts, ArithmeticFault::none); }
  static constexpr X faulted(ArithmeticFault fault) { return X(ExtendedParts{}, fault); }

  constexpr const ExtendedParts& parts() const { return parts_; }
  constexpr ArithmeticFault fault() const { return fault_; }
  constexpr bool failed() const { return fault_ != ArithmeticFault::none; }
  constexpr bool is_zero() const { return parts_.significand == 0; }
  constexpr bool is_negative() const { return parts_.negative && parts_.significand != 0; }

 private:
  constexpr X(ExtendedParts parts, ArithmeticFault fault) : parts_(parts), fault_(fault) {}

  ExtendedParts parts_;
  ArithmeticFault fault_ = ArithmeticFault::none;
};

// The two inner steps of power, each the exact value rounded once to the
// extended format, so that no result depends on a C library or a processor.
// y log2|x| for x nonzero: ±infinity beyond the extended range is the fault
// overflow.
X scaled_log2(X y, X x);
// 2^f - 1, for |f| <= 1/2.
X exp2_minus_one(X f);

// Whether the value is a whole number, and the whole number at or below it.
bool is_whole(X value);
X floor(X value);

}  // namespace breltomi::numerics
