// The tunes of the Windows program under Wine: through WASAPI and Wine's
// PulseAudio driver into a PulseAudio server started for the test, recorded
// from the server's sink and judged as the Linux sound tests judge the
// Linux build's, tone by tone. The program runs ahead of the machine's other
// work, as Windows runs the threads that ask for it and Wine does not: on a
// busy machine a tone otherwise now and then lost a few milliseconds.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "support/scoped_environment.h"
#include "support/server_program.h"
#include "support/sound_server.h"
#include "support/sound_server_params.h"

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

}  // namespace
}  // namespace breltomi::tests
