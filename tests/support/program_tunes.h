#pragma once
// The entries of the program's three tunes one after the other, as the
// interpreter queues them and a simulated tick starts them.

#include <cstdint>
#include <vector>

namespace breltomi::tests {

struct TuneEntry {
  std::int64_t ticks = 0;
  int divisor = 0;  // 18 for the silent gaps
};

std::vector<TuneEntry> program_tunes();

}  // namespace breltomi::tests
