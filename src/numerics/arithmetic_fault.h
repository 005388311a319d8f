#pragma once
// The faults an extended value can carry to the end of its statement
// (arithmetic.h), and the run-time error each one is reported as.

#include <cstdint>

#include "core/error_code.h"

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

}  // namespace breltomi::numerics
