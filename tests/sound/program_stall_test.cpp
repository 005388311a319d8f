// The program stopped for a while inside a note (SIGSTOP, as a debugger, a
// suspended session or a starved machine stops it) while it plays through a
// desktop sound server: the sound comes late, never cut. Every tone of the
// tunes sounds whole and at its exact length, in order; the stall only makes
// the silence after its note longer, and the rest of the tunes comes later by
// no more than the stall. The run prints what it always prints and ends as
// always.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "support/alsa_capture.h"
#include "support/program_run.h"
#include "support/program_tunes.h"
#include "support/scoped_environment.h"
#include "support/server_program.h"
#include "support/sound_server.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

constexpr unsigned rate = 48000;
constexpr double samples_per_tick = rate * 2048.0 / 1193180.0;

struct StallCase {
  const char* name;
  SoundServerKind kind;
  std::chrono::milliseconds stall;
};

class ProgramStall : public ::testing::TestWithParam<StallCase> {};

// Where the program is stopped: 150 ms before the end of the first tune's
// half note (its 4th note, entry 6, ticks 897 to 1422 from the tune's start,
// which comes a few milliseconds after the entries), so that a stall of
// 200 ms outlasts the note, and one of 2 s outlasts what the server holds.
constexpr std::chrono::milliseconds stall_at{2290};

std::string describe(const std::vector<SampleRun>& runs, std::size_t from, std::size_t count) {
  std::ostringstream text;
  for (std::size_t i = from; i < std::min(runs.size(), from + count); ++i) {
    text << (runs[i].sounding ? "tone " : "silence ") << runs[i].length << " at " << runs[i].first
         << "; ";
  }
  return text.str();
}

TEST_P(ProgramStall, EveryToneSoundsWholeAndTheRestLater) {
  if (!exact_timing_checked) GTEST_SKIP() << "the recording is checked to 3 ms";
  const StallCase& c = GetParam();
  const std::vector<TuneEntry> entries = program_tunes();
  ASSERT_EQ(entries.size(), 54u);

  // What the run prints without any sound, for comparison; silent, so it
  // costs next to nothing beside the run under test.
  auto silent = std::async(std::launch::async, [] {
    return run_redirected(std::string(ProgramOnServer::matrix) + "k", {}, 60s,
                          {{"PULSE_SERVER", no_sound_server}});
  });

  SoundServer server(c.kind);
  ASSERT_TRUE(server.ready()) << server.problem();
  ScopedTempDir directory;
  const Environment environment = only_through(server, directory);
  MonitorRecording recording(server, rate);
  ProgramOnServer program(environment);
  // Past the start-up, with the stream opened and corked.
  std::this_thread::sleep_for(3500ms);
  ASSERT_TRUE(program.enter_matrix()) << "the program ended early:\n" << program.output();
  std::this_thread::sleep_until(program.entered() + stall_at);
  ::kill(program.process().pid(), SIGSTOP);
  std::this_thread::sleep_for(c.stall);
  ::kill(program.process().pid(), SIGCONT);
  std::this_thread::sleep_until(program.entered() + 19s + c.stall);
  EXPECT_EQ(program.give_key(), ExitStatus::exited_with(0)) << program.output();
  const RedirectedRun reference = silent.get();
  ASSERT_EQ(reference.status, ExitStatus::exited_with(0));
  EXPECT_EQ(program.output(), reference.output);

  const std::vector<std::int16_t> samples = recording.stop();
  std::vector<SampleRun> runs = sample_runs(samples, 1000);
  ASSERT_FALSE(runs.empty());
  if (!runs.front().sounding) runs.erase(runs.begin());  // before the first tune
  // Entry by entry: each tone whole, at its length and pitch; each gap (the
  // last runs into the silence after the tunes) no shorter than its ticks,
  // and all of them together longer by no more than the stall.
  ASSERT_GE(runs.size(), entries.size()) << describe(runs, 0, 60);
  double gaps_longer = 0;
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
      gaps_longer += std::max(0.0, length - due);
    }
  }
  EXPECT_EQ(tones, 27);
  EXPECT_FALSE(runs[entries.size() - 1].sounding);
  EXPECT_EQ(runs.size(), entries.size()) << "sound after the tunes";
  const double stall_samples = std::chrono::duration<double>(c.stall).count() * rate;
  EXPECT_LE(gaps_longer, stall_samples + 0.003 * rate);
  // What the server held when the program stopped (the rest of the note and
  // a little more) plays on; the rest of the stall is lost time.
  EXPECT_GE(gaps_longer, stall_samples - 0.4 * rate);
  std::cout << "the gaps together " << gaps_longer / rate * 1000 << " ms longer\n";
}

const StallCase stall_cases[] = {
    {"PulseAudio200ms", SoundServerKind::pulseaudio, 200ms},
    {"PulseAudio2s", SoundServerKind::pulseaudio, 2000ms},
    {"PipeWire200ms", SoundServerKind::pipewire, 200ms},
    {"PipeWire2s", SoundServerKind::pipewire, 2000ms},
};

INSTANTIATE_TEST_SUITE_P(Servers, ProgramStall, ::testing::ValuesIn(stall_cases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace breltomi::tests
