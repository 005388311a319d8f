// The program beside the other clients of a desktop's sound server: a
// recorder of the sink's monitor at a long latency (a screen recorder, a
// call), or a player of silence. Every one of the 27 tones sounds exactly,
// on both servers.
//
// The faults these rows catch: beside a recorder at 200 ms or more PipeWire
// takes 43 ms blocks unless the stream asks for a shorter cycle, and never
// asks a stream written on the clock for more, so a stall rule built on the
// server's requests gives the stream up after 3 s (the last tone comes
// short); a recorder at 2 s gives the same blocks. Beside a player of
// silence PulseAudio now and then asks late, and a stream with 9 ms queued
// runs dry (short holes in the tones). A graph cycle lost on a busy machine
// is the held-up server's case in server_recovery_test.cpp; a recorder at
// 20 ms, as every server test listens through PulseAudio, adds nothing to
// these.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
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
  bool player_of_silence;  // else a recorder of the monitor at 200 ms
};

class ServerNeighbours : public ::testing::TestWithParam<Neighbour> {};

TEST_P(ServerNeighbours, EveryToneSoundsExactly) {
  if (!exact_timing_checked) GTEST_SKIP() << "the recording is checked to 3 ms";
  const Neighbour& n = GetParam();
  SoundServer server(n.kind);
  ASSERT_TRUE(server.ready()) << server.problem();
  ChildOptions options;
  options.environment = server.client_environment();
  const std::vector<std::string> neighbour =
      n.player_of_silence
          ? std::vector<std::string>{"pacat",        "--playback",     "--rate=48000",
                                     "--channels=1", "--format=s16le", "/dev/zero"}
          : std::vector<std::string>{
                "parec",          "--device=" + server.monitor(), "--rate=48000", "--channels=1",
                "--format=s16le", "--latency-msec=200",           "/dev/null"};
  const ChildProcess beside(neighbour, options);
  ServerWatch watch(server);
  MonitorRecording recording(server, rate);
  ProgramOnServer program(server.client_environment());
  std::this_thread::sleep_for(3500ms);
  ASSERT_TRUE(program.enter_matrix()) << "the program ended early:\n" << program.output();
  program.wait_for_tunes();
  EXPECT_EQ(program.give_key(), ExitStatus::exited_with(0)) << program.output();
  const TimedSamples heard = recording.stop_timed();
  const ServerAccount seen = watch.stop();
  const std::string report = sound_report(heard, seen);
  std::cout << report << "\n";
  // What the recorder missed while the graph played on is the server's
  // account, not the program's.
  const RecordedTunes tail = compare_with_tunes(as_played(heard, seen), rate);
  EXPECT_EQ(tail.tones, 27) << "before them: " << tail.mismatch << "\n" << report;
}

const Neighbour neighbours[] = {
    {"PulseAudioRecorder200ms", SoundServerKind::pulseaudio, false},
    {"PulseAudioPlayerOfSilence", SoundServerKind::pulseaudio, true},
    {"PipeWireRecorder200ms", SoundServerKind::pipewire, false},
    {"PipeWirePlayerOfSilence", SoundServerKind::pipewire, true},
};

INSTANTIATE_TEST_SUITE_P(Servers, ServerNeighbours, ::testing::ValuesIn(neighbours),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace breltomi::tests
