// A whole run through a desktop sound server started for the test, as a user
// of a PulseAudio or PipeWire desktop hears it: the server's sink is recorded
// and must hold the three tunes tone by tone, while the program and the
// server spend nothing at the prompts and at the final key wait.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "support/alsa_capture.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "support/program_tunes.h"
#include "support/sandbox.h"
#include "support/server_program.h"
#include "support/sound_server.h"
#include "support/sound_server_params.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr unsigned rate = 48000;

// Processor figures mean something only without a sanitizer's runtime.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool instrumented = true;
#else
constexpr bool instrumented = false;
#endif

struct CpuShare {
  double program = 0;
  double server = 0;
};

// Processor time over wall time of the program and of the server while
// `wall` passes.
CpuShare measure(const ChildProcess& program, const SoundServer& server,
                 std::chrono::milliseconds wall) {
  const std::int64_t program_before = process_cpu_ns(program.pid());
  const std::int64_t server_before = server.cpu_ns();
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(wall);
  const double elapsed_ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  return {static_cast<double>(process_cpu_ns(program.pid()) - program_before) / elapsed_ns,
          static_cast<double>(server.cpu_ns() - server_before) / elapsed_ns};
}

void report(const char* phase, CpuShare share) {
  std::cout << phase << ": program " << share.program * 100 << " %, server " << share.server * 100
            << " %\n";
}

class ServerRun : public ::testing::TestWithParam<SoundServerKind> {};

TEST_P(ServerRun, TheTunesSoundToneByToneAndSilenceCostsNothing) {
  const std::vector<TuneEntry> entries = program_tunes();
  ASSERT_EQ(entries.size(), 54u);
  SoundServer server(GetParam());
  ASSERT_TRUE(server.ready()) << server.problem();
  ScopedTempDir run_directory;  // for E.TXT
  ServerWatch watch(server);
  MonitorRecording recording(server, rate);
  const std::string output = run_directory.path() + "/output";
  ChildOptions options;
  options.environment = server.client_environment();
  options.input = Stream::pipe();
  options.output = Stream::file(output);
  options.errors = Stream::as_output();
  ChildProcess program({program_path()}, options);
  std::this_thread::sleep_for(500ms);  // past the start-up

  const CpuShare prompt = measure(program, server, 3000ms);
  EXPECT_EQ(server.running_streams(), 0) << "at the first prompt";
  // The stream is kept corked, so that the server keeps its latency low and
  // the next note does not wait for the sink to take a new stream.
  EXPECT_EQ(server.corked_streams(), 1) << "at the first prompt";
  ASSERT_TRUE(program.send("2\n1\n0\n1\n3\n1\n0\n1\n4\n")) << "the program ended early:\n"
                                                           << file_bytes(output);
  const Clock::time_point entered = Clock::now();
  std::this_thread::sleep_for(1s);
  const CpuShare tunes = measure(program, server, 12000ms);
  // The tunes take 15.4 s; a server that has been idle may take a moment
  // more to start pulling the stream.
  std::this_thread::sleep_until(entered + 19s);
  const CpuShare key_wait = measure(program, server, 3000ms);
  EXPECT_EQ(server.running_streams(), 0) << "at the final key wait";
  EXPECT_EQ(server.corked_streams(), 1) << "at the final key wait";
  ASSERT_TRUE(program.send("k")) << "the program ended early:\n" << file_bytes(output);
  const Clock::time_point key = Clock::now();
  EXPECT_EQ(program.wait(2000ms), ExitStatus::exited_with(0));
  EXPECT_LT(Clock::now() - key, 100ms);

  report("first prompt", prompt);
  report("the tunes", tunes);
  report("final key wait", key_wait);
  if (!instrumented) {
    EXPECT_LE(prompt.program, 0.001);
    EXPECT_LE(key_wait.program, 0.001);
    // Through the sound server's client library the stream costs more than
    // on a plain device; see docs/performance.md.
    EXPECT_LE(tunes.program, 0.02);
  }

  const TimedSamples heard = recording.stop_timed();
  const ServerAccount seen = watch.stop();
  if (!exact_timing_checked) return;
  // What the recorder missed while the graph played on is the server's
  // account, not the program's.
  const std::vector<std::int16_t> samples = as_played(heard, seen);
  std::vector<SampleRun> runs = sample_runs(samples, 1000);
  if (!runs.empty() && !runs.front().sounding) runs.erase(runs.begin());  // before the first tune
  // Each tone, and each gap but the last (which runs into the silence after
  // the tunes), within 3 ms of its ticks; each tone within 0.5 % of its pitch.
  const double samples_per_tick = rate * 2048.0 / 1193180.0;
  std::ostringstream fault;
  for (std::size_t i = 0; i + 1 < entries.size() && fault.str().empty(); ++i) {
    const auto [ticks, divisor] = entries[i];
    const double due = static_cast<double>(ticks) * samples_per_tick;
    const double hz = 1193180.0 / divisor;
    if (i >= runs.size()) {
      fault << "the recording ends before entry " << i;
    } else if (runs[i].sounding != (divisor != 18)) {
      fault << "entry " << i << " is " << (divisor != 18 ? "silence" : "sound");
    } else if (std::abs(static_cast<double>(runs[i].length) - due) > 0.003 * rate) {
      fault << "entry " << i << " lasts " << runs[i].length << " samples for " << due;
    } else if (runs[i].sounding &&
               std::abs(square_wave_hz(samples, runs[i].first, runs[i].length, rate) - hz) >
                   0.005 * hz) {
      fault << "entry " << i << " sounds "
            << square_wave_hz(samples, runs[i].first, runs[i].length, rate) << " Hz for " << hz;
    }
  }
  if (fault.str().empty() && runs.size() > entries.size()) fault << "sound after the tunes";
  if (fault.str().empty() && runs.size() < entries.size()) fault << "no silence after the tunes";
  const std::string sounds = sound_report(heard, seen);
  std::cout << sounds << "\n";
  EXPECT_EQ(fault.str(), "") << sounds;
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerRun, every_sound_server, sound_server_name);

}  // namespace
}  // namespace breltomi::tests
