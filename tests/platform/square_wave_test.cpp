// The band-limited square wave on its own: every edge of a tone at its exact
// moment between samples (a start, a change of pitch, a stop, a gap), exact
// silence around a stretch, and at every pitch of the tunes a spectrum of odd
// harmonics at the generator's level and next to nothing else.

#include "platform/square_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "support/program_tunes.h"
#include "support/spectrum.h"

namespace breltomi::tests {
namespace {

using platform::SquareWave;

constexpr std::int16_t amplitude = 3000;
constexpr double timer_hz = 1193180.0;

// A change of the tone generator, its moment in samples from the first sample.
struct Change {
  double at;
  std::uint16_t divisor;  // 0: speaker off
};

// Plays the changes as the renderer does: each from the first sample at or
// after its moment, told how early its moment was.
std::vector<std::int16_t> play(const std::vector<Change>& changes, std::size_t length,
                               unsigned rate) {
  SquareWave wave(rate, amplitude);
  std::vector<std::int16_t> samples(length);
  std::size_t done = 0;
  for (const Change& change : changes) {
    const auto sample = static_cast<std::size_t>(std::ceil(change.at));
    wave.render(std::span(samples).subspan(done, sample - done));
    wave.set(change.divisor, static_cast<double>(sample) - change.at);
    done = sample;
  }
  wave.render(std::span(samples).subspan(done));
  return samples;
}

// A step of the wave: from one level to another (+1, 0 or -1 times the
// amplitude) at a moment in samples.
struct Edge {
  double at;
  int from;
  int to;
};

// The edges a square wave of 1193180 / divisor Hz has for the changes: a start
// after silence goes up at its moment, the phase carries over a change of
// pitch, and a stop, or a pitch above hearing, goes back to silence.
std::vector<Edge> edges_of(const std::vector<Change>& changes, unsigned rate) {
  std::vector<Edge> edges;
  int level = 0;
  double half = 0.0;
  double next = 0.0;
  for (const Change& change : changes) {
    while (level != 0 && next <= change.at) {
      edges.push_back({next, level, -level});
      level = -level;
      next += half;
    }
    const bool audible = change.divisor != 0 && timer_hz / change.divisor <= 20000.0;
    if (!audible) {
      if (level != 0) edges.push_back({change.at, level, 0});
      level = 0;
      continue;
    }
    const double new_half = rate * change.divisor / timer_hz / 2.0;
    if (level == 0) {
      edges.push_back({change.at, 0, 1});
      level = 1;
      next = change.at + new_half;
    } else {
      next = change.at + (next - change.at) / half * new_half;
    }
    half = new_half;
  }
  return edges;
}

int plateau(std::int16_t sample) {
  if (sample > amplitude / 2) return 1;
  if (sample < -amplitude / 2) return -1;
  return 0;
}

// The wave between samples, rebuilt from the samples around it by a sinc
// under a Kaiser window 64 samples wide: the wave holds next to nothing near
// half the rate, where such a rebuilding is not exact.
double between(const std::vector<std::int16_t>& s, double x) {
  constexpr long half = 32;
  const auto base = static_cast<long>(std::floor(x));
  double sum = 0.0;
  for (long n = std::max(base - half + 1, 0L); n <= base + half; ++n) {
    if (n >= static_cast<long>(s.size())) break;
    const double d = x - static_cast<double>(n);
    const double r = d / half;
    const double a = std::numbers::pi * d;
    const double sinc = a == 0.0 ? 1.0 : std::sin(a) / a;
    sum += s[static_cast<std::size_t>(n)] * sinc *
           std::cyl_bessel_i(0.0, 8.0 * std::sqrt(std::max(0.0, 1.0 - r * r)));
  }
  return sum / std::cyl_bessel_i(0.0, 8.0);
}

// Where the wave, going up or down, crosses `level` between samples i and
// i + 1.
double crossing(const std::vector<std::int16_t>& s, std::size_t i, double level, bool rising) {
  const auto past = [&](double x) {
    return rising ? between(s, x) > level : between(s, x) < level;
  };
  double lo = static_cast<double>(i);
  double hi = lo + 1.0;
  for (int k = 0; k < 40; ++k) {
    const double mid = (lo + hi) / 2;
    if (past(mid)) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return lo;
}

// The edges the samples show: runs at a level (short dips through the middle
// of a swing from one side to the other are no level of their own), and where
// the samples cross half way between two levels.
std::vector<Edge> edges_heard(const std::vector<std::int16_t>& samples) {
  struct Run {
    int level;
    std::size_t first;
    std::size_t length;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int level = plateau(samples[i]);
    if (runs.empty() || runs.back().level != level) runs.push_back({level, i, 0});
    ++runs.back().length;
  }
  std::erase_if(runs, [](const Run& r) { return r.level == 0 && r.length < 4; });
  std::vector<Edge> edges;
  for (std::size_t r = 1; r < runs.size(); ++r) {
    const Run& before = runs[r - 1];
    const Run& after = runs[r];
    if (before.level == after.level) continue;
    const double middle = (before.level + after.level) * amplitude / 2.0;
    const bool rising = after.level > before.level;
    std::size_t i = before.first + before.length - 1;
    while (i + 1 < after.first && (samples[i + 1] > middle) != rising) ++i;
    edges.push_back({crossing(samples, i, middle, rising), before.level, after.level});
  }
  return edges;
}

struct Stretch {
  const char* name;
  std::vector<Change> changes;
  unsigned rate = 48000;
};

// Moments on a sample, just after one (almost a whole sample early for the
// next) and between samples.
const Stretch stretches[] = {
    {"StartAndStopOnSamples", {{100.0, 1207}, {1083.0, 0}}},
    {"StartAndStopBetweenSamples", {{100.25, 1207}, {1083.75, 0}}},
    {"StartAndStopJustAfterSamples", {{100.001, 1139}, {900.999, 0}}},
    {"APitchChangeMidTone", {{50.5, 1207}, {600.3, 904}, {1290.8, 0}}},
    {"APitchChangeDownMidTone", {{20.9, 904}, {333.33, 2032}, {1500.1, 0}}},
    {"AGapAboveHearingThenANewNote", {{10.5, 1015}, {500.2, 18}, {800.7, 1015}, {1384.1, 0}}},
    {"At44100", {{100.6, 1355}, {700.2, 1521}, {1201.4, 0}}, 44100},
};

class WaveStretch : public ::testing::TestWithParam<Stretch> {};

TEST_P(WaveStretch, EachEdgeAtItsMomentBetweenSamples) {
  const Stretch& row = GetParam();
  const std::size_t length = 2000;
  const std::vector<std::int16_t> samples = play(row.changes, length, row.rate);
  const std::vector<Edge> expected = edges_of(row.changes, row.rate);
  // An edge rings for the width of the step on either side, so one that
  // comes close after another crosses half way a little off its moment; at 9
  // samples the ringing is 0.2 % of the step. The rows keep that far apart.
  for (std::size_t e = 1; e < expected.size(); ++e) {
    ASSERT_GE(expected[e].at - expected[e - 1].at, 9.0) << "edges " << e - 1 << " and " << e;
  }
  const std::vector<Edge> heard = edges_heard(samples);
  ASSERT_EQ(heard.size(), expected.size());
  const auto delay = static_cast<double>(SquareWave(row.rate, amplitude).delay());
  for (std::size_t e = 0; e < expected.size(); ++e) {
    SCOPED_TRACE("edge " + std::to_string(e) + " due at " + std::to_string(expected[e].at));
    EXPECT_EQ(heard[e].from, expected[e].from);
    EXPECT_EQ(heard[e].to, expected[e].to);
    EXPECT_NEAR(heard[e].at, expected[e].at + delay, 0.01);
  }
  // Silence is exact: before the first change and once the stop has settled.
  const auto start = static_cast<std::size_t>(std::ceil(row.changes.front().at));
  const auto settled =
      static_cast<std::size_t>(std::ceil(row.changes.back().at)) + platform::BandLimitedStep::width;
  for (std::size_t i = 0; i < start; ++i) ASSERT_EQ(samples[i], 0) << "at " << i;
  for (std::size_t i = settled; i < length; ++i) ASSERT_EQ(samples[i], 0) << "at " << i;
}

INSTANTIATE_TEST_SUITE_P(SquareWave, WaveStretch, ::testing::ValuesIn(stretches),
                         [](const auto& row) { return std::string(row.param.name); });

// The wave is at rest once the speaker is off and the stop's step has been
// rendered whole: until then samples still to come are part of the tone.
TEST(SquareWave, AtRestOnlyOnceItsStopIsRenderedWhole) {
  constexpr std::size_t width = platform::BandLimitedStep::width;
  SquareWave wave(48000, amplitude);
  EXPECT_TRUE(wave.at_rest());
  std::vector<std::int16_t> samples(width);
  wave.set(1207, 0.25);
  wave.render(std::span(samples).first(10));
  EXPECT_FALSE(wave.at_rest());
  wave.set(18, 0.5);  // above hearing: silent, though the speaker is on
  wave.render(std::span(samples).first(width - 1));
  EXPECT_FALSE(wave.at_rest()) << "one sample of the stop is still to come";
  EXPECT_NE(samples[width / 2 - 1], 0);
  wave.render(std::span(samples).first(1));
  EXPECT_TRUE(wave.at_rest());
  wave.render(samples);
  for (const std::int16_t sample : samples) EXPECT_EQ(sample, 0);
}

// Going back to a mark renders the same samples again, a step still being
// drawn across the mark included, and a change made after going back takes
// the wave from the marked moment: a tone rendered ahead and then rewritten
// with a change joins what was kept without a seam.
TEST(SquareWave, BackToAMarkRendersTheSameAgainOrAChangeFromThere) {
  SquareWave wave(48000, amplitude);
  std::vector<std::int16_t> ahead(600), again(600), changed(600);
  wave.set(1207, 0.25);
  std::vector<std::int16_t> before(203);  // ends 3 samples after an edge
  wave.render(before);
  wave.mark();
  wave.render(ahead);
  wave.back_to_mark();
  wave.render(again);
  EXPECT_EQ(ahead, again);

  wave.back_to_mark();
  wave.render(std::span(changed).first(100));
  wave.set(1139, 0.5);
  wave.render(std::span(changed).subspan(100));
  const std::vector<Change> straight = {{0.0 - 0.25, 1207}, {303.0 - 0.5, 1139}};
  const std::vector<std::int16_t> whole = play(straight, 803, 48000);
  EXPECT_TRUE(std::equal(changed.begin(), changed.end(), whole.begin() + 203));
}

std::set<int> tune_divisors() {
  std::set<int> divisors;
  for (const TuneEntry& entry : program_tunes()) {
    if (entry.divisor != 18) divisors.insert(entry.divisor);
  }
  return divisors;
}

// A square wave taken at each sample's moment folds its harmonics above half
// the rate back among the ones below: 16 to 19 dB under the fundamental at
// these pitches. The program's bound is 60 dB as heard through a sound server;
// the wave keeps 10 more in hand (16-bit samples themselves reach about 80).
// The fundamental keeps the level of a ±3000 square wave, 4 / pi times 3000.
TEST(SquareWave, OnlyOddHarmonicsAtEveryPitchOfTheTunes) {
  const std::set<int> divisors = tune_divisors();
  ASSERT_EQ(divisors.size(), 9u);
  for (const unsigned rate : {48000u, 44100u}) {
    for (const int divisor : divisors) {
      const double hz = timer_hz / divisor;
      SCOPED_TRACE(std::to_string(hz) + " Hz at " + std::to_string(rate));
      const std::vector<std::int16_t> samples =
          play({{100.37, static_cast<std::uint16_t>(divisor)}}, rate / 2, rate);
      const Purity purity =
          odd_harmonic_purity(std::span(samples).subspan(rate / 10, 8192), rate, hz);
      EXPECT_LT(purity.not_odd_db, -70.0);
      const double fundamental = 4.0 / std::numbers::pi * amplitude;
      EXPECT_NEAR(purity.fundamental, fundamental, 0.005 * fundamental);
    }
  }
}

}  // namespace
}  // namespace breltomi::tests
