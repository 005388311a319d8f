// The music tick against wall time: how late ticks run and how far a tune's
// length strays, and how much processor time a foreground tune takes.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "app/tunes.h"
#include "music/music.h"
#include "platform/audio_tone.h"
#include "platform/posix/system_pcm.h"
#include "platform/steady_tick.h"
#ifdef BRELTOMI_SOUND_SERVERS
#include "support/sound_server.h"
#endif

namespace {

using namespace breltomi;
using Clock = std::chrono::steady_clock;

// Nothing is printed here, so nothing waits to be shown.
class NoScreen final : public console::BeforeWait {
 public:
  void before_wait() override {}
};

// A silent tone generator that measures how late each change arrives.
class LatenessProbe final : public platform::ToneGenerator {
 public:
  void sound(std::uint16_t, platform::Nanoseconds at, platform::Nanoseconds) override { note(at); }
  void silence(platform::Nanoseconds at) override { note(at); }

  std::atomic<std::int64_t> changes{0};
  std::atomic<std::int64_t> worst_ns{0};
  std::atomic<std::int64_t> total_ns{0};
  std::atomic<std::int64_t> first_ns{0};
  std::atomic<std::int64_t> last_ns{0};

 private:
  void note(platform::Nanoseconds at) {
    const std::int64_t now = Clock::now().time_since_epoch().count();
    const std::int64_t late = now - at.count();
    if (changes++ == 0) first_ns = now;
    last_ns = now;
    total_ns += late;
    worst_ns = std::max<std::int64_t>(worst_ns, late);
  }
};

// The first tune (4489 ticks, 7.705 s on a PC) played to its end on the steady tick.
void BM_TickTimingOverFirstTune(benchmark::State& state) {
  for (auto _ : state) {
    LatenessProbe probe;
    platform::SteadyTick tick;
    NoScreen no_screen;
    music::Music music(tick, probe, no_screen);
    music.play(app::first_tune);
    while (music.queue.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The changes span the tune from its first entry to the tick's stop.
    const double measured = static_cast<double>(probe.last_ns - probe.first_ns) * 1e-9;
    const double expected = static_cast<double>(platform::tick_offset(4489).count()) * 1e-9;
    state.counters["tune_seconds"] = measured;
    state.counters["tune_over_schedule"] = measured / expected;
    state.counters["mean_late_us"] =
        static_cast<double>(probe.total_ns) / static_cast<double>(probe.changes) / 1e3;
    state.counters["worst_late_us"] = static_cast<double>(probe.worst_ns) / 1e3;
  }
}
BENCHMARK(BM_TickTimingOverFirstTune)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Plays the second tune in the foreground on the real tick and `tone`;
// records the processor time of the whole process against wall time.
// The generator's worst delay is known once its stretch of sound is over,
// after the tune's last tone.
double worst_latency_ms(const platform::AudioToneMonitor& monitor) {
  const Clock::time_point until = Clock::now() + std::chrono::seconds(3);
  while (monitor.streaming() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return static_cast<double>(monitor.worst_latency().count()) / 1e6;
}

// On the tone generator's clock, as the program plays it.
void play_foreground_tune(benchmark::State& state, platform::AudioTone& tone) {
  platform::SteadyTick tick(tone.clock());
  NoScreen no_screen;
  music::Music music(tick, tone, no_screen);
  const std::clock_t cpu_before = std::clock();
  const Clock::time_point wall_before = Clock::now();
  music.play(app::second_tune);
  const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
  const double cpu = static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
  state.counters["wall_seconds"] = wall;
  state.counters["cpu_seconds"] = cpu;
  state.counters["cpu_over_wall"] = cpu / wall;
}

// With no sound device here the tone generator is silent: the tick alone.
void BM_CpuWhileForegroundTunePlays(benchmark::State& state) {
  const auto monitor = std::make_shared<platform::AudioToneMonitor>();
  platform::AudioTone tone({.monitor = monitor});
  monitor->wait_until_open();
  for (auto _ : state) play_foreground_tune(state, tone);
}
BENCHMARK(BM_CpuWhileForegroundTunePlays)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same with a device that takes the stream (ALSA's file plugin in front of
// a null device, so it runs without a sound card): the audio thread renders
// and writes every period, and the latency from each pitch change's tick to
// its first sample leaving the device is measured from the device's delay.
void BM_AudioThroughFileDevice(benchmark::State& state) {
  char directory[] = "/tmp/breltomi-bench-XXXXXX";
  if (mkdtemp(directory) == nullptr) return state.SkipWithError("mkdtemp failed");
  const std::string config = std::string(directory) + "/asoundrc";
  const std::string stream = std::string(directory) + "/stream.raw";
  std::ofstream(config) << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
                        << stream << "\"\n  format raw\n}\n";
  setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  // Not on a sound server of the user's, even where one runs.
  setenv("PULSE_SERVER", "unix:/nonexistent/breltomi-no-server", 1);
  {
    const auto monitor = std::make_shared<platform::AudioToneMonitor>();
    platform::AudioTone tone({.monitor = monitor});
    if (!monitor->wait_until_open()) return state.SkipWithError("the file device did not open");
    for (auto _ : state) {
      play_foreground_tune(state, tone);
      state.counters["worst_latency_ms"] = worst_latency_ms(*monitor);
    }
  }
  unsetenv("ALSA_CONFIG_PATH");
  unsetenv("PULSE_SERVER");
  std::remove(stream.c_str());
  std::remove(config.c_str());
  rmdir(directory);
}
BENCHMARK(BM_AudioThroughFileDevice)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

#ifdef BRELTOMI_SOUND_SERVERS
// The same through a desktop sound server started privately (PulseAudio, or
// PipeWire's PulseAudio service), with the server's own processor time over
// the same wall time beside the program's. The latency is what the server
// reports for the stream, its sink included. The program reaches the server
// directly; the ALSA runs go through ALSA's pulse plugin instead, the way
// every ALSA program reaches it, as the baseline.
void audio_through_server(benchmark::State& state, tests::SoundServerKind kind,
                          bool direct = true) {
  tests::SoundServer server(kind);
  if (!server.ready()) return state.SkipWithError(server.problem().c_str());
  for (const auto& [name, value] : server.client_environment())
    setenv(name.c_str(), value.c_str(), 1);
  {
    const auto monitor = std::make_shared<platform::AudioToneMonitor>();
    platform::AudioTone tone({.streams = std::make_shared<platform::SystemPcm>(
                                  platform::SystemPcmOptions{.sound_server = direct}),
                              .monitor = monitor});
    if (!monitor->wait_until_open()) return state.SkipWithError("the server's device did not open");
    // As at the program's first prompt: the server settles on the paused
    // stream before the first note.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (auto _ : state) {
      const std::int64_t server_before = server.cpu_ns();
      const Clock::time_point wall_before = Clock::now();
      play_foreground_tune(state, tone);
      const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
      state.counters["server_cpu_over_wall"] =
          static_cast<double>(server.cpu_ns() - server_before) * 1e-9 / wall;
      state.counters["worst_latency_ms"] = worst_latency_ms(*monitor);
    }
  }
  for (const auto& [name, value] : server.client_environment()) unsetenv(name.c_str());
}

void BM_AudioThroughPulseAudio(benchmark::State& state) {
  audio_through_server(state, tests::SoundServerKind::pulseaudio);
}
BENCHMARK(BM_AudioThroughPulseAudio)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AudioThroughPipeWire(benchmark::State& state) {
  audio_through_server(state, tests::SoundServerKind::pipewire);
}
BENCHMARK(BM_AudioThroughPipeWire)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AudioThroughPulseAudioByAlsa(benchmark::State& state) {
  audio_through_server(state, tests::SoundServerKind::pulseaudio, false);
}
BENCHMARK(BM_AudioThroughPulseAudioByAlsa)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AudioThroughPipeWireByAlsa(benchmark::State& state) {
  audio_through_server(state, tests::SoundServerKind::pipewire, false);
}
BENCHMARK(BM_AudioThroughPipeWireByAlsa)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
