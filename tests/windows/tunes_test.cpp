// The tunes of the Windows program under Wine: through WASAPI and Wine's
// PulseAudio driver into a PulseAudio server started for the test, recorded
// from the server's sink and judged as the Linux sound tests judge the
// Linux build's, tone by tone. The program runs ahead of the machine's other
// work, as Windows runs the threads that ask for it and Wine does not: on a
// busy machine a tone otherwise now and then lost a few milliseconds.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/scoped_environment.h"
#include "support/server_program.h"
#include "support/sound_server.h"
#include "support/sound_server_params.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

constexpr unsigned rate = 48000;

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
  ASSERT_TRUE(program.enter_matrix()) << "the program ended early:\n" << program.output();
  program.wait_for_tunes();
  EXPECT_EQ(program.give_key(), ExitStatus::exited_with(0)) << program.output();
  const TimedSamples heard = recording.stop_timed();
  const ServerAccount seen = watch.stop();
  const RecordedTunes tail = compare_with_tunes(heard.samples, rate);
  EXPECT_EQ(tail.tones, 27) << "before them: " << tail.mismatch << "\n"
                            << sound_report(heard, seen);
}

}  // namespace
}  // namespace breltomi::tests
