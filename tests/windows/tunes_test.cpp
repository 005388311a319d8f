// The tunes of the Windows program under Wine: through WASAPI and Wine's
// PulseAudio driver into a PulseAudio server started for the test, recorded
// from the server's sink and judged as the Linux sound tests judge the
// Linux build's, tone by tone.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "support/server_program.h"
#include "support/sound_server.h"
#include "support/sound_server_params.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

constexpr unsigned rate = 48000;

void run_once(RecordedTunes& heard) {
  SoundServer server(SoundServerKind::pulseaudio);
  ASSERT_TRUE(server.ready()) << server.problem();
  MonitorRecording recording(server, rate);
  ProgramOnServer program(server.client_environment());
  // Past the start, Wine's and the sound driver's.
  std::this_thread::sleep_for(3500ms);
  ASSERT_TRUE(program.enter_matrix()) << "the program ended early:\n" << program.output();
  program.wait_for_tunes();
  EXPECT_EQ(program.give_key(), ExitStatus::exited_with(0)) << program.output();
  heard = compare_with_tunes(recording.stop(), rate);
}

TEST(WineTunes, EveryToneSoundsItsExactLength) {
  for (int attempt = 1;; ++attempt) {
    RecordedTunes heard;
    run_once(heard);
    if (HasFatalFailure()) return;
    if (heard.tones == 27 || attempt == whole_run_attempts) {
      EXPECT_EQ(heard.tones, 27) << "before them: " << heard.mismatch;
      return;
    }
    std::cout << "run " << attempt << ": " << heard.tones
              << " tones exact, before them: " << heard.mismatch << "; once more\n";
  }
}

}  // namespace
}  // namespace breltomi::tests
