// The tunes of the Windows program under Wine: through WASAPI and Wine's
// PulseAudio driver into a PulseAudio server started for the test, recorded
// from the server's sink and judged as the Linux sound tests judge the
// Linux build's, tone by tone.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
  MonitorRecording recording(server, rate);
  ProgramOnServer program(server.client_environment());
  // Past the start, Wine's and its sound driver's.
  std::this_thread::sleep_for(3500ms);
  ASSERT_TRUE(program.enter_matrix()) << "the program ended early:\n" << program.output();
  program.wait_for_tunes();
  EXPECT_EQ(program.give_key(), ExitStatus::exited_with(0)) << program.output();
  const RecordedTunes tail = compare_with_tunes(recording.stop(), rate);
  EXPECT_EQ(tail.tones, 27) << "before them: " << tail.mismatch;
}

}  // namespace
}  // namespace breltomi::tests
