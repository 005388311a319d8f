// The program beside the other clients of a desktop's sound server: a
// recorder of the sink's monitor (a screen recorder, a call) at a short, a
// long and a very long latency, or a player of silence. Every one of the 27
// tones sounds exactly, on both servers.
//
// The faults these rows catch: beside a recorder at 200 ms or more PipeWire
// takes 43 ms blocks and never asks a stream written on the clock for more,
// so a stall rule built on the server's requests gives the stream up after
// 3 s (the last tone comes short); beside a player of silence PulseAudio now
// and then asks late, and a stream with 9 ms queued runs dry (short holes in
// the tones); a PipeWire graph on a 5.3 ms cycle on a busy machine now and
// then loses one (a hole of one cycle, the rest of the run that much late).

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/server_program.h"
#include "support/sound_server.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

constexpr unsigned rate = 48000;

struct Neighbour {
  const char* name;
  SoundServerKind kind;
  // The recorder's latency; 0 for a player of silence at its default
  // latency, beside which a recorder at 20 ms listens.
  std::chrono::milliseconds recorder_latency;
};

class ServerNeighbours : public ::testing::TestWithParam<Neighbour> {};

// One whole run beside the neighbour, recorded from the sink's monitor.
void run_beside(const Neighbour& n, RecordedTunes& heard) {
  SoundServer server(n.kind);
  ASSERT_TRUE(server.ready()) << server.problem();
  std::unique_ptr<ChildProcess> player;
  if (n.recorder_latency == 0ms) {
    ChildOptions options;
    options.environment = server.client_environment();
    player = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pacat", "--playback", "--rate=48000", "--channels=1",
                                 "--format=s16le", "/dev/zero"},
        options);
  }
  MonitorRecording recording(server, rate, n.recorder_latency == 0ms ? 20ms : n.recorder_latency);
  ProgramOnServer program(server.client_environment());
  std::this_thread::sleep_for(3500ms);
  ASSERT_TRUE(program.enter_matrix()) << "the program ended early:\n" << program.output();
  program.wait_for_tunes();
  EXPECT_EQ(program.give_key(), ExitStatus::exited_with(0)) << program.output();
  heard = compare_with_tunes(recording.stop(), rate);
}

TEST_P(ServerNeighbours, EveryToneSoundsExactly) {
  if (!exact_timing_checked) GTEST_SKIP() << "the recording is checked to 3 ms";
  for (int attempt = 1;; ++attempt) {
    RecordedTunes heard;
    run_beside(GetParam(), heard);
    if (HasFatalFailure()) return;
    if (heard.tones == 27 || attempt == whole_run_attempts) {
      EXPECT_EQ(heard.tones, 27) << "before them: " << heard.mismatch;
      return;
    }
    std::cout << "run " << attempt << ": " << heard.tones
              << " tones exact, before them: " << heard.mismatch << "; once more\n";
  }
}

const Neighbour neighbours[] = {
    {"PulseAudioRecorder20ms", SoundServerKind::pulseaudio, 20ms},
    {"PulseAudioRecorder200ms", SoundServerKind::pulseaudio, 200ms},
    {"PulseAudioRecorder2s", SoundServerKind::pulseaudio, 2000ms},
    {"PulseAudioPlayerOfSilence", SoundServerKind::pulseaudio, 0ms},
    {"PipeWireRecorder20ms", SoundServerKind::pipewire, 20ms},
    {"PipeWireRecorder200ms", SoundServerKind::pipewire, 200ms},
    {"PipeWireRecorder2s", SoundServerKind::pipewire, 2000ms},
    {"PipeWirePlayerOfSilence", SoundServerKind::pipewire, 0ms},
};

INSTANTIATE_TEST_SUITE_P(Servers, ServerNeighbours, ::testing::ValuesIn(neighbours),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace breltomi::tests
