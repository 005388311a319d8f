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

#include "core/source_location.h"
// Found on the include path, so that a build of the phases on another
// representation of X can stand its own in (bench/x87/).
#include "numerics/extended.h"

namespace breltomi::numerics {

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
