// The square wave the audio thread draws its samples from, against a square
// wave taken at each sample's moment (what the program played before its
// edges were band-limited) in the same run: how clean each is at every pitch
// of the tunes, and what rendering costs as a share of one processor while a
// tune plays.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "platform/square_wave.h"
#include "platform/tick_source.h"
#include "platform/waveform.h"
#include "support/spectrum.h"

namespace {

using namespace breltomi;

constexpr unsigned rate = 48000;
constexpr std::int16_t amplitude = 3000;
// Every pitch of the tunes.
constexpr std::array<std::uint16_t, 9> divisors = {2032, 1810, 1706, 1521, 1355,
                                                   1207, 1139, 1015, 904};

// The baseline: each sample takes the wave's level at its moment.
class PointSampledSquare final : public platform::Waveform {
 public:
  void set(std::uint16_t divisor, double) override {
    on_ = divisor != 0 && platform::timer_clock_hz / divisor <= 20000;
    if (!on_) phase_ = 0.0;
    step_ = on_ ? static_cast<double>(platform::timer_clock_hz) / divisor / rate : 0.0;
  }
  void render(std::span<std::int16_t> samples) override {
    for (std::int16_t& sample : samples) {
      sample = !on_ ? 0 : phase_ < 0.5 ? amplitude : static_cast<std::int16_t>(-amplitude);
      phase_ += step_;
      if (phase_ >= 1.0) phase_ -= 1.0;
    }
  }
  bool at_rest() const override { return !on_; }
  void mark() override { marked_ = {on_, phase_, step_}; }
  void back_to_mark() override { std::tie(on_, phase_, step_) = marked_; }

 private:
  bool on_ = false;
  double phase_ = 0.0;
  double step_ = 0.0;
  std::tuple<bool, double, double> marked_;
};

// Half a second of one pitch from silence, in writes of a 10 ms period.
std::vector<std::int16_t> tone(platform::Waveform& wave, std::uint16_t divisor) {
  std::vector<std::int16_t> samples(rate / 2);
  wave.set(divisor, 0.37);
  for (std::size_t first = 0; first < samples.size(); first += rate / 100) {
    wave.render(std::span(samples).subspan(first, rate / 100));
  }
  wave.set(0, 0.5);
  return samples;
}

double not_odd_db(platform::Waveform& wave, std::uint16_t divisor) {
  const std::vector<std::int16_t> samples = tone(wave, divisor);
  return tests::odd_harmonic_purity(std::span(samples).subspan(rate / 10, 8192), rate,
                                    static_cast<double>(platform::timer_clock_hz) / divisor)
      .not_odd_db;
}

// Energy at no odd harmonic against the fundamental, in dB, for one pitch.
void BM_OddHarmonicPurity(benchmark::State& state) {
  const auto divisor = static_cast<std::uint16_t>(state.range(0));
  for (auto _ : state) {
    platform::SquareWave band_limited(rate, amplitude);
    PointSampledSquare point_sampled;
    state.counters["hz"] = static_cast<double>(platform::timer_clock_hz) / divisor;
    state.counters["band_limited_db"] = not_odd_db(band_limited, divisor);
    state.counters["point_sampled_db"] = not_odd_db(point_sampled, divisor);
  }
}
BENCHMARK(BM_OddHarmonicPurity)
    ->ArgsProduct({{divisors.begin(), divisors.end()}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Rendering the nine pitches, half a second each, as the audio thread does:
// processor time over the 4.5 s of sound.
template <typename Wave, typename... Args>
void render_share(benchmark::State& state, Args... args) {
  for (auto _ : state) {
    const auto before = std::chrono::steady_clock::now();
    Wave wave(args...);
    for (const std::uint16_t divisor : divisors) benchmark::DoNotOptimize(tone(wave, divisor));
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - before;
    state.counters["share_of_playing_percent"] =
        100.0 * spent.count() / (0.5 * static_cast<double>(divisors.size()));
  }
}

void BM_RenderBandLimited(benchmark::State& state) {
  render_share<platform::SquareWave>(state, rate, amplitude);
}
BENCHMARK(BM_RenderBandLimited)->Unit(benchmark::kMicrosecond);

void BM_RenderPointSampled(benchmark::State& state) {
  render_share<PointSampledSquare>(state);
}
BENCHMARK(BM_RenderPointSampled)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
