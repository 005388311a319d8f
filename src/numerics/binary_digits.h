#pragma once
// The binary digit pattern of the whole number digit_value, built as a
// decimal-looking number (5 becomes 101) in the single work_single.

#include <string>
#include <string_view>

#include "core/run_state.h"

namespace breltomi::console {
struct Console;
}

namespace breltomi::numerics {

// For digit_value >= 0: prints the pattern as a single, on a line of its own.
// Nine digits or more are held to single precision (511 gives 111111112).
void print_binary_nonnegative(console::Console& console, RunState& state);

// For digit_value <= -1: prints "111111111" and seven low digits of the
// two's complement, made by decimal arithmetic and cut from the number's text.
// A true 16-digit pattern for -64 to -1 only. Leaves digit_value at its
// magnitude.
void print_binary_negative(console::Console& console, RunState& state);

// The part of `text` from the 1-based position `start`, at most `length`
// characters; print_binary_negative cuts the sign position off a number's
// text with it. A negative length or a start below 1 is "Illegal function call".
std::string substring(std::string_view text, int start, int length);

}  // namespace breltomi::numerics
