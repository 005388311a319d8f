// The tunes of the Windows program under Wine: through WASAPI and Wine's
// PulseAudio driver into a PulseAudio server started for the test, recorded
// from the server's sink and judged as the Linux sound tests judge the
// Linux build's, tone by tone. The program runs ahead of the machine's other
// work, as Windows runs the threads that ask for it and Wine does not: on a
// busy machine a tone otherwise now and then lost a few milliseconds.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_environment.h"
#include "support/server_program.h"
#include "support/sound_server.h"
#include "support/sound_server_params.h"
#include "support/stalled_tunes.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

constexpr unsigned rate = 48000;

// The program's share of a processor while `wall` passes.
double share_of(const ChildProcess& program, std::chrono::milliseconds wall) {
  const std::int64_t before = process_cpu_ns(program.pid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(wall);
  const double elapsed =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(process_cpu_ns(program.pid()) - before) / elapsed;
}

TEST(WineTunes, EveryToneSoundsItsExactLength) {
  if (!exact_timing_checked) GTEST_SKIP() << "the recording is checked to 3 ms";
  SoundServer server(SoundServerKind::pulseaudio);
  ASSERT_TRUE(server.ready()) << server.problem();
  ScopedEnvironment program_ahead;
  program_ahead.set("BRELTOMI_EXE", BRELTOMI_WINDOWS_AHEAD);
  ServerWatch watch(server);
  MonitorRecording recording(server, rate);
  ProgramOnServer program(server.client_environment());
  // Past the start, Wine's and its sound driver's.
  std::this_thread::sleep_for(3500ms);
  // No stream plays at the prompt or at the final key wait, and the program
  // spends next to nothing there.
  const double at_prompt = share_of(program.process(), 2000ms);
  EXPECT_EQ(server.running_streams(), 0) << "at the first prompt";
  ASSERT_TRUE(program.enter_matrix()) << "the program ended early:\n" << program.output();
  program.wait_for_tunes();
  const double at_key_wait = share_of(program.process(), 2000ms);
  EXPECT_EQ(server.running_streams(), 0) << "at the final key wait";
  EXPECT_EQ(program.give_key(), ExitStatus::exited_with(0)) << program.output();
  std::cout << "processor share: first prompt " << at_prompt * 100 << " %, key wait "
            << at_key_wait * 100 << " %\n";
  EXPECT_LE(at_prompt, 0.002);
  EXPECT_LE(at_key_wait, 0.002);
  const TimedSamples heard = recording.stop_timed();
  const ServerAccount seen = watch.stop();
  const RecordedTunes tail = compare_with_tunes(as_played(heard, seen), rate);
  EXPECT_EQ(tail.tones, 27) << "before them: " << tail.mismatch << "\n"
                            << sound_report(heard, seen);
}

// A sound server that goes away during the first tune and comes back: the
// device the program played on fails, the run goes on silently, and the
// next sound after silence finds the device again. The tones after that
// sound whole and exact, to the last.
TEST(WineTunes, TheNotesAfterTheServerIsBackSoundWhole) {
  if (!exact_timing_checked) GTEST_SKIP() << "the recording is checked to 3 ms";
  SoundServer server(SoundServerKind::pulseaudio);
  ASSERT_TRUE(server.ready()) << server.problem();
  ScopedEnvironment program_ahead;
  program_ahead.set("BRELTOMI_EXE", BRELTOMI_WINDOWS_AHEAD);
  ProgramOnServer program(server.client_environment());
  std::this_thread::sleep_for(3500ms);
  ASSERT_TRUE(program.enter_matrix()) << "the program ended early:\n" << program.output();
  std::this_thread::sleep_for(3000ms);
  server.kill();
  ASSERT_TRUE(server.start()) << server.problem();
  ServerWatch watch(server);
  MonitorRecording recording(server, rate);
  program.wait_for_tunes();
  EXPECT_EQ(program.give_key(), ExitStatus::exited_with(0)) << program.output();
  const TimedSamples heard = recording.stop_timed();
  const ServerAccount seen = watch.stop();
  const RecordedTunes tail = compare_with_tunes(as_played(heard, seen), rate);
  EXPECT_GE(tail.tones, 14) << "before them: " << tail.mismatch << "\n"
                            << sound_report(heard, seen);
}

// Where the program is stopped: in the silence after the first tune's half
// note (its 4th note, entry 6, ticks 897 to 1422 from the tune's start; the
// silence is 75 ticks), as it is heard some 130 ms behind the tick. Not
// inside the note: Wine's driver runs in the stopped process and keeps the
// server only 3 periods ahead, so a stall there leaves a hole in the note (on
// Windows the system's engine plays on from the device's buffer).
constexpr std::chrono::milliseconds stall_at{2620};

// The program stopped for 2 s, Wine and its sound driver with it (SIGSTOP, as
// a debugger or a starved machine stops it): the sound comes late, never
// cut. Every tone sounds whole and at its exact length, in order; the stall
// only makes a silence longer, and the rest of the tunes comes later by about
// the stall.
TEST(WineTunes, AStallDelaysTheRestAndCutsNoTone) {
  if (!exact_timing_checked) GTEST_SKIP() << "the recording is checked to 3 ms";
  // Far longer than what the device holds.
  constexpr std::chrono::milliseconds stall{2000};
  SoundServer server(SoundServerKind::pulseaudio);
  ASSERT_TRUE(server.ready()) << server.problem();
  ScopedEnvironment program_ahead;
  program_ahead.set("BRELTOMI_EXE", BRELTOMI_WINDOWS_AHEAD);
  ServerWatch watch(server);
  MonitorRecording recording(server, rate);
  ProgramOnServer program(server.client_environment());
  std::this_thread::sleep_for(3500ms);
  ASSERT_TRUE(program.enter_matrix()) << "the program ended early:\n" << program.output();
  std::this_thread::sleep_until(program.entered() + stall_at);
  ::kill(program.process().pid(), SIGSTOP);
  std::this_thread::sleep_for(stall);
  ::kill(program.process().pid(), SIGCONT);
  std::this_thread::sleep_until(program.entered() + 19s + stall);
  EXPECT_EQ(program.give_key(), ExitStatus::exited_with(0)) << program.output();
  const TimedSamples heard = recording.stop_timed();
  const std::vector<std::int16_t> samples = as_played(heard, watch.stop());

  const double gaps_longer = judge_stalled_tunes(samples, rate);
  if (HasFatalFailure()) return;
  std::cout << "the gaps together " << gaps_longer / rate * 1000 << " ms longer\n";
  const double stall_samples = std::chrono::duration<double>(stall).count() * rate;
  EXPECT_LE(gaps_longer, stall_samples + 0.003 * rate);
  // What the device held when the program stopped (at most the cushion and
  // the render lag, 150 ms) plays on; the rest of the stall is lost time.
  EXPECT_GE(gaps_longer, stall_samples - 0.15 * rate);
}

}  // namespace
}  // namespace breltomi::tests
