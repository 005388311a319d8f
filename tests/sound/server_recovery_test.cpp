// A sound server that goes away and comes back, comes only after the
// program, or stops for a while, as on a desktop where the user switches
// devices, the session is still coming up, or the machine is loaded: the
// notes after the server is back sound whole and exact, and the program
// ends as it always does. A server held up for a few milliseconds now and
// then, as a busy machine does, loses nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "support/program_run.h"
#include "support/scoped_environment.h"
#include "support/server_program.h"
#include "support/sound_server.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

constexpr unsigned rate = 48000;

enum class Trouble { killed_and_restarted, started_late, stopped_for_2s, held_up_6ms };

struct RecoveryCase {
  const char* name;
  SoundServerKind kind;
  Trouble trouble;
  // The tones, counted back from the last, that must be whole and exact.
  int exact_tones;
};

class ServerRecovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(ServerRecovery, TheNotesAfterTheServerIsBackSoundWhole) {
  if (!exact_timing_checked) GTEST_SKIP() << "the recording is checked to 3 ms";
  const RecoveryCase& c = GetParam();
  const bool late = c.trouble == Trouble::started_late;
  SoundServer server(c.kind, late ? SoundServerStart::later : SoundServerStart::now);
  if (!late) {
    ASSERT_TRUE(server.ready()) << server.problem();
  }
  ScopedTempDir directory;
  const Environment environment = only_through(server, directory);

  std::optional<ServerWatch> watch;
  std::optional<MonitorRecording> recording;
  if (!late) {
    watch.emplace(server);
    recording.emplace(server, rate);
  }
  ProgramOnServer program(environment);
  // 6 ms every 300 ms, each timed, from a thread that keeps time on a busy
  // machine: shorter than the graph's 10.7 ms cycle, so PipeWire's service
  // still finishes every cycle (on a 5.3 ms cycle it loses one at each).
  std::optional<HoldUps> holding;
  if (c.trouble == Trouble::held_up_6ms) holding.emplace(server, 6ms, 300ms);
  std::this_thread::sleep_for(late ? 1000ms : 3500ms);
  if (late) {
    ASSERT_TRUE(server.start()) << server.problem();
    watch.emplace(server);
    recording.emplace(server, rate);
    std::this_thread::sleep_for(500ms);
  }
  ASSERT_TRUE(program.enter_matrix()) << "the program ended early:\n" << program.output();
  if (c.trouble == Trouble::killed_and_restarted || c.trouble == Trouble::stopped_for_2s) {
    // During the first tune.
    std::this_thread::sleep_for(3000ms);
    if (c.trouble == Trouble::killed_and_restarted) {
      recording.reset();
      watch.reset();
      server.kill();
      ASSERT_TRUE(server.start()) << server.problem();
      watch.emplace(server);
      recording.emplace(server, rate);
    } else {
      server.pause();
      std::this_thread::sleep_for(2000ms);
      server.resume();
    }
  }
  program.wait_for_tunes();
  const std::vector<HoldUp> hold_ups = holding ? holding->stop() : std::vector<HoldUp>{};
  // A stream opened again is corked after the tunes like the first one.
  EXPECT_EQ(server.running_streams(), 0) << "at the final key wait";
  EXPECT_EQ(program.give_key(), ExitStatus::exited_with(0)) << program.output();

  const TimedSamples heard = recording->stop_timed();
  const ServerAccount seen = watch->stop();
  // Every tone from some point on is whole and exact, the last included.
  const std::string report =
      sound_report(heard, seen, hold_ups, holding ? holding->priority() : "");
  std::cout << report << "\n";
  // What the recorder missed while the graph played on is the server's
  // account, not the program's.
  const RecordedTunes tail = compare_with_tunes(as_played(heard, seen), rate);
  EXPECT_GE(tail.tones, c.exact_tones) << "before them: " << tail.mismatch << "\n" << report;
  if (holding) {
    // The trouble was there: a hold-up every 300 ms through the run, each
    // for its 6 ms at least. How much longer each lasted is in the report:
    // a machine that kept the holding thread off the processor makes a
    // longer one, and a hole beside it is the machine's, not the program's.
    EXPECT_GE(hold_ups.size(), 60u);
    const auto shortest = std::min_element(hold_ups.begin(), hold_ups.end(),
                                           [](auto& a, auto& b) { return a.length < b.length; });
    ASSERT_NE(shortest, hold_ups.end());
    EXPECT_GE(shortest->length, 6ms);
  }
}

// A kill or a stop comes 3 to 5 s into the 15.4 s of tunes: the last 14
// tones come after it. A late server is there before the tunes begin: all 27,
// but for an open fault of PulseAudio's: a stream new to its idle null sink
// is not played for about a second, and then the first tone loses about
// 225 ms and the rest of the run sounds 1.1 s late. A server held up now and
// then plays all 27.
const RecoveryCase recovery_cases[] = {
    {"PulseAudioKilledAndRestarted", SoundServerKind::pulseaudio, Trouble::killed_and_restarted,
     14},
    {"PipeWireKilledAndRestarted", SoundServerKind::pipewire, Trouble::killed_and_restarted, 14},
    {"PulseAudioStartedLate", SoundServerKind::pulseaudio, Trouble::started_late, 26},
    {"PipeWireStartedLate", SoundServerKind::pipewire, Trouble::started_late, 27},
    {"PipeWireStoppedFor2s", SoundServerKind::pipewire, Trouble::stopped_for_2s, 14},
    {"PulseAudioHeldUp6ms", SoundServerKind::pulseaudio, Trouble::held_up_6ms, 27},
    {"PipeWireHeldUp6ms", SoundServerKind::pipewire, Trouble::held_up_6ms, 27},
};

INSTANTIATE_TEST_SUITE_P(Servers, ServerRecovery, ::testing::ValuesIn(recovery_cases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace breltomi::tests
