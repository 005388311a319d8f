#pragma once
// The real arithmetic of the numeric phases. A statement is evaluated in the
// 80-bit extended format (type X) and rounded only when its result is stored
// to a double or a single, or handed to a print operation as a double.
//
// A fault (0/0, n/0, a result beyond the extended range, a power outside its
// domain) travels inside the value to the end of its statement; whatever
// consumes the value there -- a store, a comparison, an integer conversion --
// ends the run with the fault's error, reported at that statement. Nothing of
// a faulting statement is stored, and the statement is the unit of the report,
// so deferring to its end loses nothing. Faults are found by explicit checks
// of divisors and results, never through the floating-point exception flags,
// so no folding or reordering by the compiler can hide one.

#include <compare>
#include <cstdint>

#include "core/error_code.h"
#include "core/source_location.h"

namespace breltomi::numerics {

enum class ArithmeticFault : std::uint8_t {
  none,
  invalid_operation,  // 0/0, an integer conversion out of range
  division_by_zero,   // a nonzero value divided by 0
  overflow,           // beyond the extended range, or a store beyond its format
  power_domain,       // negative base with a non-integer exponent, 0 to a negative power
  power_overflow,     // power whose result is beyond 2^32767.5
};

ErrorCode error_code_of(ArithmeticFault fault);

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

// Each rounds the exact result to the 64-bit significand, nearest, ties to
// even. An operand that carries a fault passes it on; the left one first, as
// the left operand is computed first.
X operator+(X a, X b);
X operator-(X a, X b);
X operator*(X a, X b);
X operator/(X a, X b);

// Exact magnitude.
X abs(X a);

// x raised to y: 2^(y log2|x|), split into a whole power of two and a
// fractional one, so that powers of -1, 2 and 10 with whole exponents come out
// exactly (10^k once stored as a double, k <= 22).
X power(X x, X y);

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

// Rounds to the destination format (nearest, ties to even). A value of 2^1024
// or more after rounding (2^128 for a single) is an overflow; underflow gives
// a denormal or zero without fault. A fault carried in `value` ends the run.
double store_double(X value, SourceLocation where = SourceLocation::current());
float store_single(X value, SourceLocation where = SourceLocation::current());
// A statement always stores its result explicitly: a right-hand side computed
// wholly in double or single would not have been evaluated in extended.
double store_double(double, SourceLocation = SourceLocation::current()) = delete;
float store_single(float, SourceLocation = SourceLocation::current()) = delete;

// The nearest integer, ties to even; outside -32768..32767 an invalid
// operation ("Overflow").
std::int16_t round_to_int16(X value, SourceLocation where = SourceLocation::current());

// Exact comparison of two extended values, without tolerance.
std::strong_ordering compare_reals(X a, X b, SourceLocation where = SourceLocation::current());

// Reads the doubles of a table (a Matrix3 or a RealArray) as extended values,
// so that every operand of a formula enters the extended computation:
// `const auto B = extended(state.shifted_matrix);` then `B(1, 2)` is an X.
template <class Table>
class ExtendedTable {
 public:
  explicit ExtendedTable(const Table& table) : table_(table) {}
  template <class... Index>
  X operator()(Index... index) const {
    return X(table_(index...));
  }

 private:
  const Table& table_;
};

template <class Table>
ExtendedTable<Table> extended(const Table& table) {
  return ExtendedTable<Table>(table);
}

}  // namespace breltomi::numerics
