/*
 * Turns a whole number into a decimal number whose digits are its bits, by repeatedly taking off
 * the largest power of two that fits and adding the matching power of ten. Both printing routines
 * work through the shared fields of RunState, which they must reset before each run of
 * accumulate_digits, since it carries on from whatever those fields hold.
 */
#include "numerics/binary_digits.h"

#include "console/errors.h"
#include "console/print.h"
#include "numerics/arithmetic.h"
#include "text/number_format.h"

namespace breltomi::numerics {

using console::PrintSep;
using console::PrintTarget;
using text::Precision;

namespace {

// Adds to work_single, from the highest down, the power of ten for each power
// of two in `target`, whose digits are still to be taken from digit_rest.
void accumulate_digits(RunState& s, double target) {
  // With target 5 the first round takes 4 and adds 100, the second takes 1 and adds 1, giving 101.
  // The target must be whole and not negative, as a rest below 1 would find no power to take.
  while (compare_reals(s.digit_rest, 0.0) != 0) {
    while (compare_reals(power(2.0, s.bit_position), s.digit_rest) <= 0) {
      s.digit_place = store_double(power(10.0, s.bit_position));
      s.bit_weight = store_double(power(2.0, s.bit_position));
      // The position ends one past the power that fits, so place and weight are saved before it
      // moves on.
      s.bit_position = store_double(X(s.bit_position) + 1.0);
    }
    s.work_single = store_single(X(s.work_single) + s.digit_place);
    s.bit_position = 0.0;
    s.digit_taken = store_double(X(s.digit_taken) + s.bit_weight);
    s.digit_rest = store_double(X(target) - s.digit_taken);
  }
}

}  // namespace

void print_binary_nonnegative(console::Console& c, RunState& s) {
  // Rounding comes first because the digit loop reaches a rest of zero only from a whole number.
  s.digit_value = round_to_int16(s.digit_value);
  s.complement_phase = 0.0f;
  s.work_single = 0.0f;
  s.digit_rest = s.digit_value;
  s.digit_taken = 0.0;
  s.bit_position = 0.0;
  s.digit_place = 0.0;
  accumulate_digits(s, s.digit_value);
  console::print_number(c, PrintTarget::screen, s.work_single, Precision::single,
                        PrintSep::end_of_line);
}

void print_binary_negative(console::Console& c, RunState& s) {
  s.digit_rest = store_double(abs(X(s.digit_value)));
  s.complement_phase = 0.0f;
  s.work_single = 0.0f;
  s.bit_position = 0.0;
  s.digit_place = 0.0;
  s.digit_taken = 0.0;
  // The second pass subtracts this magnitude from the ceiling, so the sign must be gone by then.
  s.digit_value = store_double(abs(X(s.digit_value)));

  // The smallest power of two not below the magnitude.
  while (compare_reals(power(2.0, s.bit_position), s.digit_rest) < 0) {
    s.bit_position = store_double(X(s.bit_position) + 1.0);
  }
  s.power_ceiling = store_double(power(2.0, s.bit_position));

  // First pass: as many ones as the ceiling has zeros, taken from seven ones.
  s.digit_target = store_double(X(s.power_ceiling) + -1.0);
  s.bit_position = 0.0;
  s.digit_rest = s.digit_target;
  s.digit_place = 0.0;
  s.work_single = 0.0f;
  s.digit_taken = 0.0;
  accumulate_digits(s, s.digit_target);
  if (compare_reals(s.complement_phase, 0.0f) <= 0) {
    // For -5 the ceiling is 8 and the first pass gives 111, leaving 1111000 here.
    s.complement_digits = store_double(X(1111111.0f) - s.work_single);
    s.complement_phase = 1.0f;
  }

  // Second pass: the digits of ceiling - magnitude go into the low places.
  if (compare_reals(s.complement_phase, 2.0f) != 0) {
    s.digit_rest = store_double(X(s.power_ceiling) - s.digit_value);
    s.digit_target = store_double(X(s.power_ceiling) - s.digit_value);
    s.digit_taken = 0.0;
    s.work_single = 0.0f;
    s.bit_position = 0.0;
    s.complement_phase = 2.0f;
    accumulate_digits(s, s.digit_target);
  }
  if (compare_reals(s.complement_phase, 0.0f) > 0 && compare_reals(s.complement_phase, 2.0f) == 0) {
    // For -5 the second pass turns 8 - 5 = 3 into 11, and the sum is 1111011. An exact power of
    // two adds 0.
    s.complement_digits = store_double(X(s.work_single) + s.complement_digits);
  }

  s.complement_text = text::number_to_text(s.complement_digits, Precision::double_);
  console::print_text(c, PrintTarget::screen, "111111111", PrintSep::semicolon);
  console::print_text(c, PrintTarget::screen, substring(s.complement_text, 2, 7),
                      PrintSep::end_of_line);
}

std::string substring(std::string_view text, int start, int length) {
  if (length < 0 || start < 1) console::fatal_error(ErrorCode::illegal_function_call);
  // A start past the end gives an empty string, not an error.
  if (length == 0 || start > static_cast<int>(text.size())) return {};
  return std::string(
      text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
}

}  // namespace breltomi::numerics
