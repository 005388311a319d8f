// The sound of a whole run: the program binary plays into ALSA's file device,
// and the captured stream must hold the three tunes entry by entry, each for
// its ticks at its pitch, as the interpreter queues them on a simulated tick.

#include <gtest/gtest.h>

#include "support/alsa_capture.h"
#include "support/program_run.h"
#include "support/program_tunes.h"

namespace breltomi::tests {
namespace {

TEST(WholeRunSound, TheThreeTunesSoundEntryByEntry) {
  const auto entries = program_tunes();
  ASSERT_EQ(entries.size(), 54u);  // 26 + 20 + 8

  ScopedAlsaCapture capture;
  const RedirectedRun run = run_redirected("2\n1\n0\n1\n3\n1\n0\n1\n4\nk");
  ASSERT_EQ(run.status, ExitStatus::exited_with(0));
  EXPECT_EQ(run.errors, "");

  constexpr unsigned rate = 48000;
  const double samples_per_tick = rate * 2048.0 / 1193180.0;
  const std::vector<std::int16_t> samples = capture.samples();
  std::vector<SampleRun> runs = sample_runs(samples);
  ASSERT_FALSE(runs.empty());
  ASSERT_FALSE(runs.front().sounding);
  runs.erase(runs.begin());  // the silence before the first tune
  // With redirected input the first tune starts a few milliseconds after the
  // program, while the audio device may still be opening: the first note
  // still sounds whole. The run ends during the third tune's last notes: the
  // foreground call returns as the note before the final tone ends, and the
  // redirected key then ends the run at once.
  const std::size_t heard_whole = entries.size() - 4;
  ASSERT_GE(runs.size(), heard_whole + 1);
  for (std::size_t i = 0; i <= heard_whole; ++i) {
    SCOPED_TRACE(i);
    const auto [ticks, divisor] = entries[i];
    ASSERT_EQ(runs[i].sounding, divisor != 18);
    if (i != heard_whole) {
      EXPECT_NEAR(static_cast<double>(runs[i].length),
                  static_cast<double>(ticks) * samples_per_tick, 2.0);
    }
    if (runs[i].sounding) {
      EXPECT_NEAR(square_wave_hz(samples, runs[i].first, runs[i].length, rate), 1193180.0 / divisor,
                  2.0);
    }
  }
}

}  // namespace
}  // namespace breltomi::tests
