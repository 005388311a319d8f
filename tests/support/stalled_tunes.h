#pragma once
// A recording of the tunes with the program stopped once in them, judged
// entry by entry against program_tunes(), with the test's expectations: every
// tone whole, at its length (to 3 ms) and pitch, in order; every silence no
// shorter than its ticks (the last runs into the silence after the tunes);
// nothing after the tunes.

#include <cstdint>
#include <vector>

namespace breltomi::tests {

// How much longer, in samples, the silences are together than their ticks
// make them; 0 after a fatal failure.
double judge_stalled_tunes(const std::vector<std::int16_t>& samples, unsigned rate);

}  // namespace breltomi::tests
