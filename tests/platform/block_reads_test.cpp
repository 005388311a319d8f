// Following a server that takes a stream in whole blocks, one a graph cycle,
// from timing reports that each sample the staircase at one moment.

#include "platform/posix/block_reads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>

namespace breltomi::tests {
namespace {

using platform::BlockReads;

constexpr std::int64_t rate = 48000;

// A server whose cycle starts at `phase_us` and then every block's length:
// at the start of each cycle it takes one more block.
struct Staircase {
  std::int64_t block;
  double phase_us;
  std::int64_t first = 4096;  // frames taken before the first cycle

  double cycle_us() const { return static_cast<double>(block) * 1e6 / rate; }
  std::int64_t taken(double at_us) const {
    if (at_us < phase_us) return first;
    return first + block * (1 + static_cast<std::int64_t>((at_us - phase_us) / cycle_us()));
  }
  // Frames played by then: the block taken at a cycle's start plays out
  // over that cycle.
  double played(double at_us) const {
    return static_cast<double>(first) +
           static_cast<double>(block) * (at_us - phase_us) / cycle_us();
  }
};

// How far from a step a moment must lie for the steps to be told exactly,
// once the reports have settled.
constexpr double near_step_us = 500;

bool near_a_step(const Staircase& s, double at_us) {
  const double into = std::fmod(at_us - s.phase_us, s.cycle_us());
  return into < near_step_us || s.cycle_us() - into < near_step_us;
}

// Reports as the stream asks for them: at the moments the follower names,
// answered a little late, as a server's thread takes its time.
void probe(BlockReads& reads, const Staircase& s, std::mt19937& random) {
  std::uniform_real_distribution<double> answer_late(0, 300);
  std::int64_t at = 1000;
  reads.report(at, s.taken(static_cast<double>(at)));
  while (const std::optional<std::int64_t> next = reads.next_report_at(at + 2000)) {
    at = *next + static_cast<std::int64_t>(answer_late(random));
    reads.report(at, s.taken(static_cast<double>(at)));
  }
}

TEST(BlockReads, ProbedReportsLocateTheStepsOfEveryCycle) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> phase(0, 1);
  for (const std::int64_t block : {256, 512, 1024}) {
    for (int stretch = 0; stretch < 40; ++stretch) {
      Staircase s{block, phase(random) * static_cast<double>(block) * 1e6 / rate};
      BlockReads reads(rate, 1024);
      probe(reads, s, random);
      ASSERT_EQ(reads.block(), block);
      for (std::int64_t at = 20'000; at < 1'000'000; at += 137) {
        const auto t = static_cast<double>(at);
        const std::int64_t taken = reads.taken_by(at);
        // Never less than the server has taken: a change written there
        // would be lost.
        ASSERT_GE(taken, s.taken(t)) << "block " << block << " at " << at;
        if (!near_a_step(s, t)) {
          ASSERT_EQ(taken, s.taken(t)) << "block " << block << " at " << at;
        }
        // What has played, to within as closely as the steps are told.
        ASSERT_NEAR(static_cast<double>(reads.played_by(at)), s.played(t),
                    static_cast<double>(rate) * near_step_us / 1e6)
            << "block " << block << " at " << at;
      }
    }
  }
}

TEST(BlockReads, ReportsAtRandomMomentsNeverUnderstateWhatIsTaken) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> gap(1000, 30'000);
  Staircase s{512, 3210.5};
  BlockReads reads(rate, 1024);
  double at = 500;
  for (int report = 0; report < 60; ++report) {
    at += gap(random);
    reads.report(static_cast<std::int64_t>(at), s.taken(at));
    for (double later = at; later < at + 50'000; later += 97) {
      ASSERT_GE(reads.taken_by(static_cast<std::int64_t>(later)), s.taken(later))
          << "after report " << report << " at " << later;
    }
  }
}

TEST(BlockReads, AStretchThatBreaksTheStepsStartsAgain) {
  BlockReads reads(rate, 512);
  const Staircase before{512, 400};
  for (std::int64_t at : {1000, 12'000, 23'500}) {
    reads.report(at, before.taken(static_cast<double>(at)));
  }
  ASSERT_EQ(reads.reports(), 3);
  // The server ran dry and took what there was: 100 frames off the steps.
  reads.report(40'000, before.taken(40'000) + 100);
  EXPECT_EQ(reads.reports(), 1);
  EXPECT_EQ(reads.block(), 512);
  reads.restart();
  EXPECT_FALSE(reads.known());
}

}  // namespace
}  // namespace breltomi::tests
