/*
 * Turns the fault a value carried to the end of its statement into the error code that ends the
 * run.
 */
#include "numerics/arithmetic_fault.h"

namespace breltomi::numerics {

ErrorCode error_code_of(ArithmeticFault fault) {
  switch (fault) {
    case ArithmeticFault::division_by_zero:
      return ErrorCode::division_by_zero;
    case ArithmeticFault::power_domain:
      return ErrorCode::illegal_function_call;
    // Callers ask only about failed values; 0/0 is an invalid operation, so it reports overflow,
    // unlike 1/0.
    case ArithmeticFault::none:
    case ArithmeticFault::invalid_operation:
    case ArithmeticFault::overflow:
    case ArithmeticFault::power_overflow:
      break;
  }
  return ErrorCode::overflow;
}

}  // namespace breltomi::numerics
