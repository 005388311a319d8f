// The goals through a desktop sound server (PulseAudio, and PipeWire's
// PulseAudio service), each started privately for every run:
// - the program's processor time and wake-ups while its tunes play and while
//   it waits silent, from whole redirected runs of the program itself;
// - how long each start and stop of the second tune takes from its tick to
//   the sink, from a recording of the sink that knows when each sample
//   played (not from the delay the server reports, which is shown beside).
// Each benchmark makes ten runs and gives the range over them, the worst
// run first.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "app/tunes.h"
#include "music/music.h"
#include "platform/audio_tone.h"
#include "platform/steady_tick.h"
#include "platform/waveform.h"
#include "support/no_screen.h"
#include "support/scoped_environment.h"
#include "support/server_program.h"
#include "support/sound_server.h"
#include "support/timed_recording.h"

namespace {

using namespace breltomi;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tests::SoundServerKind;

// Ten runs each; BRELTOMI_BENCH_RUNS asks for another number.
int run_count() {
  const char* asked = std::getenv("BRELTOMI_BENCH_RUNS");
  return asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 10;
}
constexpr unsigned rate = 48000;

// The smallest and largest of a figure over the runs.
struct Range {
  double least = std::numeric_limits<double>::max();
  double most = std::numeric_limits<double>::lowest();
  void add(double value) {
    least = std::min(least, value);
    most = std::max(most, value);
  }
  void report(benchmark::State& state, const std::string& name) const {
    state.counters[name + "_worst"] = most;
    state.counters[name + "_least"] = least;
  }
};

// Processor time and times put on a processor (each a wake-up, or a return
// after being preempted) of every thread of a process, from the scheduler's
// own accounting.
struct Scheduled {
  std::int64_t cpu_ns = 0;
  std::int64_t runs = 0;
};

Scheduled scheduled(pid_t pid) {
  Scheduled total;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    std::int64_t on_cpu = 0, waited = 0, slices = 0;
    if (schedstat >> on_cpu >> waited >> slices) {
      total.cpu_ns += on_cpu;
      total.runs += slices;
    }
  }
  return total;
}

struct Share {
  double cpu_percent = 0;
  double wakeups_per_second = 0;
};

Share measure(pid_t pid, std::chrono::milliseconds wall) {
  const Scheduled before = scheduled(pid);
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(wall);
  const Scheduled after = scheduled(pid);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return {static_cast<double>(after.cpu_ns - before.cpu_ns) * 1e-7 / seconds,
          static_cast<double>(after.runs - before.runs) / seconds};
}

// Whole runs of the program on the server: three seconds at the first
// prompt, the tunes (15.4 s from the entries; measured from 0.5 s to 15 s
// after them) and three seconds at the final key wait.
void whole_runs(benchmark::State& state, SoundServerKind kind) {
  Range playing_cpu, playing_wakeups, silent_cpu, silent_wakeups, server_cpu;
  const int runs = run_count();
  for (auto _ : state) {
    for (int run = 0; run < runs; ++run) {
      tests::SoundServer server(kind);
      if (!server.ready()) return state.SkipWithError(server.problem().c_str());
      tests::ProgramOnServer program(server.client_environment());
      const pid_t pid = program.process().pid();
      std::this_thread::sleep_for(500ms);
      const Share prompt = measure(pid, 3000ms);
      if (!program.enter_matrix()) return state.SkipWithError("the program ended at the prompt");
      std::this_thread::sleep_until(program.entered() + 500ms);
      const std::int64_t server_before = server.cpu_ns();
      const Share tunes = measure(pid, 14500ms);
      server_cpu.add(static_cast<double>(server.cpu_ns() - server_before) * 1e-7 / 14.5);
      program.wait_for_tunes();
      const Share key_wait = measure(pid, 3000ms);
      if (program.give_key() != tests::ExitStatus::exited_with(0)) {
        return state.SkipWithError("the program did not end with 0");
      }
      playing_cpu.add(tunes.cpu_percent);
      playing_wakeups.add(tunes.wakeups_per_second);
      for (const Share& silent : {prompt, key_wait}) {
        silent_cpu.add(silent.cpu_percent);
        silent_wakeups.add(silent.wakeups_per_second);
      }
    }
  }
  playing_cpu.report(state, "playing_cpu_pct");
  playing_wakeups.report(state, "playing_wakeups_per_s");
  silent_cpu.report(state, "silent_cpu_pct");
  silent_wakeups.report(state, "silent_wakeups_per_s");
  server_cpu.report(state, "server_playing_cpu_pct");
  state.counters["runs"] = runs;
}

// Passes every change on to the tone generator and keeps the moments at
// which the speaker went from silence to sound and back.
class EdgeProbe final : public platform::ToneGenerator {
 public:
  // The moments are the steady clock's at which the tick ran: the tone
  // generator's clock, less the time its sound lost.
  explicit EdgeProbe(platform::AudioTone& tone) : tone_(tone) {}
  void sound(std::uint16_t divisor, platform::Nanoseconds at,
             platform::Nanoseconds until) override {
    note(platform::audible(divisor), at);
    tone_.sound(divisor, at, until);
  }
  void silence(platform::Nanoseconds at) override {
    note(false, at);
    tone_.silence(at);
  }

  std::vector<tests::SoundEdge> edges;

 private:
  void note(bool sounding, platform::Nanoseconds at) {
    if (sounding == sounding_) return;
    sounding_ = sounding;
    edges.push_back({sounding, Clock::time_point(at + tone_.clock().lost())});
  }

  platform::AudioTone& tone_;
  bool sounding_ = false;
};

// The second tune in process on the program's own tone generator and tick,
// after three seconds of silence as at the first prompt.
void tick_to_sound(benchmark::State& state, SoundServerKind kind) {
  Range worst_ms, least_ms, reported_ms;
  int missed = 0, heard = 0;
  const int runs = run_count();
  for (auto _ : state) {
    for (int run = 0; run < runs; ++run) {
      tests::SoundServer server(kind);
      if (!server.ready()) return state.SkipWithError(server.problem().c_str());
      tests::ScopedEnvironment environment;
      for (const auto& [name, value] : server.client_environment()) environment.set(name, value);
      tests::TimedMonitorRecording recording(server, rate);
      const auto monitor = std::make_shared<platform::AudioToneMonitor>();
      platform::AudioTone tone({.monitor = monitor});
      if (!monitor->wait_until_open()) return state.SkipWithError("no stream on the server");
      std::this_thread::sleep_for(3s);
      EdgeProbe probe(tone);
      {
        platform::SteadyTick tick(tone.clock());
        tests::NoScreen no_screen;
        music::Music music(tick, probe, no_screen);
        music.play(app::second_tune);
      }
      const Clock::time_point played = Clock::now();
      while (monitor->streaming() && Clock::now() - played < 3s) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(300ms);
      const tests::TimedSamples samples = recording.stop();
      const tests::EdgeDelays delays = edge_delays(probe.edges, recorded_edges(samples));
      worst_ms.add(static_cast<double>(delays.worst.count()) / 1e6);
      least_ms.add(static_cast<double>(delays.least.count()) / 1e6);
      reported_ms.add(static_cast<double>(monitor->worst_latency().count()) / 1e6);
      missed += delays.missed;
      heard += delays.heard;
    }
  }
  worst_ms.report(state, "worst_tick_to_sound_ms");
  // The quickest edge, to show how far the edges of one run spread.
  state.counters["least_tick_to_sound_ms"] = least_ms.least;
  reported_ms.report(state, "server_reported_ms");
  state.counters["edges_heard"] = heard;
  state.counters["edges_missed"] = missed;
  state.counters["runs"] = runs;
}

void BM_WholeRunOnPulseAudio(benchmark::State& state) {
  whole_runs(state, SoundServerKind::pulseaudio);
}
void BM_WholeRunOnPipeWire(benchmark::State& state) {
  whole_runs(state, SoundServerKind::pipewire);
}
void BM_TickToSoundOnPulseAudio(benchmark::State& state) {
  tick_to_sound(state, SoundServerKind::pulseaudio);
}
void BM_TickToSoundOnPipeWire(benchmark::State& state) {
  tick_to_sound(state, SoundServerKind::pipewire);
}
BENCHMARK(BM_WholeRunOnPulseAudio)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_WholeRunOnPipeWire)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_TickToSoundOnPulseAudio)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_TickToSoundOnPipeWire)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The whole runs start the program the way the tests do.
  setenv("BRELTOMI_EXE", BRELTOMI_EXE, 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
