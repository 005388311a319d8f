/*
 * Judges a recording by cutting it into runs of tone and silence and laying them beside the
 * entries of program_tunes(), index for index. Tones must match in length and pitch; silences may
 * run over, and the overrun is summed for the caller. The checks sit in a void helper because
 * gtest's ASSERT macros return from the function they are in without a value.
 */
#include "support/stalled_tunes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "support/alsa_capture.h"
#include "support/program_tunes.h"

namespace breltomi::tests {
namespace {

std::string describe(const std::vector<SampleRun>& runs, std::size_t from, std::size_t count) {
  std::ostringstream text;
  for (std::size_t i = from; i < std::min(runs.size(), from + count); ++i) {
    text << (runs[i].sounding ? "tone " : "silence ") << runs[i].length << " at " << runs[i].first
         << "; ";
  }
  return text.str();
}

void judge(const std::vector<std::int16_t>& samples, unsigned rate, double& gaps_longer) {
  // At a rate of 48000 a tick is about 82.4 samples, so a tone of 10 ticks is due 824 samples,
  // give or take 144.
  const double samples_per_tick = rate * 2048.0 / 1193180.0;
  const std::vector<TuneEntry> entries = program_tunes();
  ASSERT_EQ(entries.size(), 54u);
  std::vector<SampleRun> runs = sample_runs(samples, 1000);
  ASSERT_FALSE(runs.empty());
  if (!runs.front().sounding) runs.erase(runs.begin());  // before the first tune
  // Guards the indexing of runs below; a surplus is reported only at the end.
  ASSERT_GE(runs.size(), entries.size()) << describe(runs, 0, 60);
  int tones = 0;
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i) + ": " + describe(runs, i, 3));
    const auto [ticks, divisor] = entries[i];
    ASSERT_EQ(runs[i].sounding, divisor != 18);
    const double due = static_cast<double>(ticks) * samples_per_tick;
    const auto length = static_cast<double>(runs[i].length);
    if (runs[i].sounding) {
      ++tones;
      EXPECT_NEAR(length, due, 0.003 * rate);
      const double hz = 1193180.0 / divisor;
      EXPECT_NEAR(square_wave_hz(samples, runs[i].first, runs[i].length, rate), hz, 0.005 * hz);
    } else {
      EXPECT_GE(length, due - 0.003 * rate);
      // Clamped, so a silence that is short within the tolerance takes nothing off the sum.
      gaps_longer += std::max(0.0, length - due);
    }
  }
  EXPECT_EQ(tones, 27);
  EXPECT_FALSE(runs[entries.size() - 1].sounding);
  EXPECT_EQ(runs.size(), entries.size()) << "sound after the tunes";
}

}  // namespace

double judge_stalled_tunes(const std::vector<std::int16_t>& samples, unsigned rate) {
  double gaps_longer = 0;
  judge(samples, rate, gaps_longer);
  // An earlier fatal failure in the same test gives 0 too.
  return ::testing::Test::HasFatalFailure() ? 0 : gaps_longer;
}

}  // namespace breltomi::tests
