// Prints the three tunes' entries, one a line: the ticks and the divisor (18
// for a silent gap). The page's test compares what the page played with them.

#include <cstdio>

#include "support/program_tunes.h"

int main() {
  for (const breltomi::tests::TuneEntry& entry : breltomi::tests::program_tunes()) {
    std::printf("%lld %d\n", static_cast<long long>(entry.ticks), entry.divisor);
  }
}
