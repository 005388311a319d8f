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
#include <future>
#include <string>
#include <thread>

#include "support/program_run.h"
#include "support/scoped_environment.h"
#include "support/server_program.h"
#include "support/sound_server.h"
#include "support/stalled_tunes.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

constexpr unsigned rate = 48000;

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

TEST_P(ProgramStall, EveryToneSoundsWholeAndTheRestLater) {
  if (!exact_timing_checked) GTEST_SKIP() << "the recording is checked to 3 ms";
  const StallCase& c = GetParam();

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
  // Entry by entry, each tone whole and each gap no shorter than its ticks,
  // and all of them together longer by no more than the stall.
  const double gaps_longer = judge_stalled_tunes(samples, rate);
  if (HasFatalFailure()) return;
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
