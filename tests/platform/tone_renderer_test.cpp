// The tone renderer on a stream that only keeps what it is given, on a clock
// of its own: which sample each pitch change falls on, however the stream's
// wake-ups fall, and how a stretch ends.

#include "platform/tone_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;
using platform::AudioClock;
using platform::ToneChanges;
using platform::ToneRenderer;
using TimePoint = AudioClock::time_point;
using End = ToneRenderer::End;

constexpr unsigned rate = 48000;
constexpr std::size_t period = 480;   // 10 ms
constexpr std::size_t cushion = 960;  // 20 ms
constexpr auto lag = 4ms;

// Where the renderer starts: any moment will do.
const TimePoint t0 = TimePoint(1000s);

// A wave whose samples are the divisor sounding (0 with the speaker off), so
// that the runs of samples show which change each sample belongs to. A stop
// can take `stop_samples` to draw, the old divisor going on meanwhile.
class DivisorWave final : public platform::Waveform {
 public:
  void set(std::uint16_t divisor, double early) override {
    if (divisor == 0 && divisor_ != 0) stopping_ = stop_samples;
    if (divisor != 0) stopping_ = 0;
    if (divisor != 0 || stopping_ == 0) divisor_ = divisor;
    earlies.push_back(early);
  }
  void render(std::span<std::int16_t> samples) override {
    for (std::int16_t& sample : samples) {
      sample = static_cast<std::int16_t>(divisor_);
      if (stopping_ > 0 && --stopping_ == 0) divisor_ = 0;
    }
  }
  std::size_t delay() const override { return delay_samples; }
  bool at_rest() const override { return divisor_ == 0; }
  void mark() override { marked_ = {divisor_, stopping_}; }
  void back_to_mark() override { std::tie(divisor_, stopping_) = marked_; }
  std::vector<double> earlies;
  std::size_t delay_samples = 0;
  std::size_t stop_samples = 0;

 private:
  std::uint16_t divisor_ = 0;
  std::size_t stopping_ = 0;
  std::pair<std::uint16_t, std::size_t> marked_;
};

struct Change {
  std::chrono::nanoseconds at;  // from t0
  std::uint16_t divisor;
  // When the tick hands it over, from t0; at its moment unless given.
  std::chrono::nanoseconds arrives = std::chrono::nanoseconds::min();
  // When the next change is due, from t0; not known unless given.
  std::chrono::nanoseconds until = std::chrono::nanoseconds::max();
};

// A stream played on the clock from its first write: it wakes when the
// renderer has a period ready (later by `lateness` at the wake-ups listed),
// hands over the changes that have arrived by then, and keeps every frame.
// Written ahead, it also wakes as each change arrives, and keeps what each
// write puts in place of frames written before.
class FakeStream final : public platform::PcmStream {
 public:
  FakeStream(ToneChanges& changes, std::vector<Change> arrivals)
      : changes_(changes), arrivals_(std::move(arrivals)) {
    deliver();
  }

  unsigned rate() const override { return breltomi::tests::rate; }
  std::size_t period() const override { return period_frames; }
  std::size_t cushion() const override { return breltomi::tests::cushion; }
  std::size_t ahead() const override { return ahead_frames; }

  TimePoint wait(TimePoint ready, const ToneChanges&, std::uint32_t) override {
    TimePoint wakes = ready;
    if (ahead_frames > 0 && next_ < arrivals_.size()) wakes = std::min(wakes, t0 + arrival(next_));
    now_ = std::max(now_, wakes);
    if (wake_ < lateness.size()) now_ += lateness[wake_];
    // The whole program stopped: the wake-up comes when it goes on.
    if (stopped && now_ >= t0 + stopped->first && now_ < t0 + stopped->second) {
      now_ = t0 + stopped->second;
    }
    ++wake_;
    deliver();
    if (quit_at && now_ >= *quit_at) changes_.quit();
    return now_;
  }
  bool write(std::size_t back, const std::int16_t* frames, std::size_t count,
             std::chrono::milliseconds) override {
    if (written.size() + count - back > fail_after) return false;
    if (back > written.size() || (back > 0 && ahead_frames == 0)) return false;
    if (written.empty()) played_at_ = now_;
    played();
    if (back > 0 && static_cast<std::int64_t>(written.size() - back) < played()) ++late_rewrites;
    written.resize(written.size() - back);
    written.insert(written.end(), frames, frames + count);
    return true;
  }
  std::int64_t delay() override {
    if (!knows_delay) return -1;
    if (takes_at_once) return 0;
    return std::max<std::int64_t>(static_cast<std::int64_t>(written.size()) - played(), 0);
  }
  std::int64_t queued() override {
    if (!knows_delay) return -1;
    if (takes_at_once) return 0;
    return std::max<std::int64_t>(static_cast<std::int64_t>(written.size()) - played(), 0);
  }
  std::size_t rewritable() override {
    if (ahead_frames == 0 || !knows_delay) return 0;
    return static_cast<std::size_t>(std::max<std::int64_t>(queued() - safety_frames, 0));
  }
  bool pause() override { return true; }
  bool paused() const override { return false; }

  std::size_t wake_ups() const { return wake_; }
  TimePoint now() const { return now_; }

  std::size_t period_frames = breltomi::tests::period;
  std::size_t ahead_frames = 0;
  std::vector<std::chrono::nanoseconds> lateness;
  std::optional<TimePoint> quit_at;
  // From when to when (from t0) the program is stopped.
  std::optional<std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds>> stopped;
  // What the device may be taking as a write comes.
  std::int64_t safety_frames = 48;
  std::size_t fail_after = SIZE_MAX;
  bool knows_delay = true;
  // A device that plays nothing and holds nothing (its delay is always 0).
  bool takes_at_once = false;
  std::vector<std::int16_t> written;
  // Writes that put frames in place of some the stream had already played.
  int late_rewrites = 0;

 private:
  // A device that runs dry waits for the next frame written.
  std::int64_t played() {
    if (written.empty()) return 0;
    const std::int64_t elapsed =
        std::chrono::nanoseconds(now_ - played_at_).count() * rate() / 1'000'000'000;
    played_ = std::min(played_ + elapsed, static_cast<std::int64_t>(written.size()));
    played_at_ += std::chrono::nanoseconds(elapsed * 1'000'000'000 / rate());
    return played_;
  }
  std::chrono::nanoseconds arrival(std::size_t i) const {
    const Change& c = arrivals_[i];
    return c.arrives == std::chrono::nanoseconds::min() ? c.at : c.arrives;
  }
  void deliver() {
    while (next_ < arrivals_.size() && t0 + arrival(next_) <= now_) {
      const Change& c = arrivals_[next_];
      const TimePoint until =
          c.until == std::chrono::nanoseconds::max() ? TimePoint::max() : t0 + c.until;
      changes_.push({t0 + c.at, until, c.divisor});
      ++next_;
    }
  }

  ToneChanges& changes_;
  std::vector<Change> arrivals_;
  std::size_t next_ = 0;
  TimePoint now_ = t0;
  TimePoint played_at_ = t0;
  std::int64_t played_ = 0;
  std::size_t wake_ = 0;
};

struct Samples {
  int value;
  std::size_t length;
  friend bool operator==(const Samples&, const Samples&) = default;
};

std::vector<Samples> runs_of(const std::vector<std::int16_t>& samples) {
  std::vector<Samples> runs;
  for (const std::int16_t s : samples) {
    if (runs.empty() || runs.back().value != s) runs.push_back({s, 0});
    ++runs.back().length;
  }
  return runs;
}

std::string describe(const std::vector<Samples>& runs) {
  std::string text;
  for (const Samples& r : runs)
    text += "{" + std::to_string(r.value) + "," + std::to_string(r.length) + "} ";
  return text;
}

struct Stretch {
  const char* name;
  std::vector<Change> changes;
  // Every run of samples but the silence that ends the stretch.
  std::vector<Samples> runs;
  std::vector<std::chrono::nanoseconds> lateness = {};
  // Where the stream written ahead differs: the runs, and wake-ups that come
  // late by less than the cushion, since a change written later than that
  // comes too late for its sample whatever the renderer does.
  std::optional<std::vector<Samples>> ahead_runs = {};
  std::optional<std::vector<std::chrono::nanoseconds>> ahead_lateness = {};
};

// At 48 kHz a millisecond is 48 samples. A change due at t0 sounds the render
// lag and the cushion later, 24 ms (1152 samples) into the stream.
const Stretch stretches[] = {
    {"EachChangeOnItsMoment",
     {{0ms, 1207}, {100ms, 1139}, {200ms, 0}},
     {{0, 1152}, {1207, 4800}, {1139, 4800}}},
    {"AChangeBetweenSamplesOnTheNextOne",
     {{0ms, 1207}, {10ms + 1ns, 1139}, {20ms, 0}},
     {{0, 1152}, {1207, 481}, {1139, 479}}},
    {"AShortSilenceWithinTheStretch",
     {{0ms, 1207}, {50ms, 0}, {60ms, 1139}, {100ms, 0}},
     {{0, 1152}, {1207, 2400}, {0, 480}, {1139, 1920}}},
    // The stream was still opening when the first change came: the stretch
    // starts with it, late but whole.
    {"AFirstChangeOlderThanTheCushionWhole", {{-50ms, 1207}, {50ms, 0}}, {{1207, 4800}}},
    // Rendered up to t0 + 106 ms when the change due at 100 ms came: on the
    // clock, it goes on the first sample not yet rendered, and whole, the
    // rest of the stretch with it. Written ahead, its sample was still to be
    // played: it lands on it.
    {"ALateTickWholeOnTheFirstSampleNotYetRendered",
     {{0ms, 1207}, {100ms, 1139, 112ms}, {200ms, 0}},
     {{0, 1152}, {1207, 5088}, {1139, 4800}},
     {},
     std::vector<Samples>{{0, 1152}, {1207, 4800}, {1139, 4800}}},
    {"WakeUpsThatComeLateChangeNothing",
     {{0ms, 1207}, {100ms, 1139}, {200ms, 0}},
     {{0, 1152}, {1207, 4800}, {1139, 4800}},
     {0ms, 3ms, 0ms, 35ms, 1ms, 0ms, 0ms, 47ms},
     {},
     std::vector<std::chrono::nanoseconds>{0ms, 3ms, 0ms, 19ms, 1ms, 0ms, 0ms, 23ms}},
};

// How the stream is written: on the clock, a period at a time; or ahead,
// rarely, each change written again from its sample on.
struct Writing {
  const char* name;
  std::size_t period_frames;
  std::size_t ahead_frames;
};

const Writing writings[] = {{"OnTheClock", period, 0}, {"Ahead", 2304, 3456}};

class RendererStretch : public ::testing::TestWithParam<std::tuple<Stretch, Writing>> {};

TEST_P(RendererStretch, GivesItsRunsOfSamples) {
  const auto& [row, writing] = GetParam();
  ToneChanges changes;
  FakeStream stream(changes, row.changes);
  const bool ahead = writing.ahead_frames > 0;
  stream.lateness = ahead && row.ahead_lateness ? *row.ahead_lateness : row.lateness;
  stream.period_frames = writing.period_frames;
  stream.ahead_frames = writing.ahead_frames;
  DivisorWave wave;
  platform::SoundClock clock;
  ToneRenderer renderer(stream, changes, wave, clock, lag);
  ASSERT_TRUE(changes.pending());
  EXPECT_EQ(renderer.play(t0), End::played_out);

  std::vector<Samples> runs = runs_of(stream.written);
  ASSERT_FALSE(runs.empty());
  const Samples last = runs.back();
  runs.pop_back();
  EXPECT_EQ(runs, ahead && row.ahead_runs ? *row.ahead_runs : row.runs) << describe(runs);
  // It ends once what the stream still holds is all silence.
  EXPECT_EQ(last.value, 0);
  EXPECT_GE(last.length, cushion);
  EXPECT_FALSE(changes.pending());
  EXPECT_EQ(stream.late_rewrites, 0);
}

INSTANTIATE_TEST_SUITE_P(Renderer, RendererStretch,
                         ::testing::Combine(::testing::ValuesIn(stretches),
                                            ::testing::ValuesIn(writings)),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).name) +
                                  std::get<1>(row.param).name;
                         });

// Written ahead, the stream wakes the renderer once a period of its own
// (48 ms here) and for each change, a few times fewer than a stream written a
// 10 ms period at a time; what it ends up holding is the same.
TEST(Renderer, AStreamWrittenAheadWakesOnItsPeriodAndForEachChange) {
  const std::vector<Change> tune = {{0ms, 1207}, {300ms, 1139}, {600ms, 1207}, {1000ms, 0}};
  std::vector<std::size_t> wake_ups;
  std::vector<std::vector<std::int16_t>> held;
  for (const Writing& writing : writings) {
    ToneChanges changes;
    FakeStream stream(changes, tune);
    stream.period_frames = writing.period_frames;
    stream.ahead_frames = writing.ahead_frames;
    DivisorWave wave;
    platform::SoundClock clock;
    ToneRenderer renderer(stream, changes, wave, clock, lag);
    EXPECT_EQ(renderer.play(t0), End::played_out);
    wake_ups.push_back(stream.wake_ups());
    std::vector<Samples> runs = runs_of(stream.written);
    runs.pop_back();
    EXPECT_EQ(runs, (std::vector<Samples>{{0, 1152}, {1207, 14400}, {1139, 14400}, {1207, 19200}}))
        << describe(runs);
  }
  // 1.05 s to play out: 22 periods and two wake-ups for each of 4 changes.
  EXPECT_LE(wake_ups[1], 22u + 2 * 4);
  EXPECT_GE(wake_ups[0], 100u);
}

// The program stopped for 500 ms near the end of a note, past what the
// stream holds: the note sounds whole, the device waits, and the next entries
// come whole after the silence, the time the device waited lost to the clock.
TEST(Renderer, AStallDelaysTheEntriesAfterItAndCutsNone) {
  for (const Writing& writing : writings) {
    SCOPED_TRACE(writing.name);
    ToneChanges changes;
    FakeStream stream(changes, {{0ms, 1207, 0ms, 100ms},
                                {100ms, 18, 100ms, 150ms},
                                {150ms, 1139, 150ms, 250ms},
                                {250ms, 0}});
    stream.period_frames = writing.period_frames;
    stream.ahead_frames = writing.ahead_frames;
    stream.stopped = {{90ms, 590ms}};
    DivisorWave wave;
    platform::SoundClock clock;
    ToneRenderer renderer(stream, changes, wave, clock, lag);
    EXPECT_EQ(renderer.play(t0), End::played_out);
    std::vector<Samples> runs = runs_of(stream.written);
    std::erase_if(runs, [](const Samples& r) { return r.value == 0; });
    // The gap and the silence the stall left are one silence.
    EXPECT_EQ(runs, (std::vector<Samples>{{1207, 4800}, {18, 2400}, {1139, 4800}}))
        << describe(runs_of(stream.written));
    EXPECT_GT(clock.lost(), 400ms);
    EXPECT_LT(clock.lost(), 500ms);
  }
}

// A wave that draws its edges between samples learns where in the sample each
// change fell: 1 ns after a sample's moment is almost a whole sample early
// for the next one, a change on a sample's moment is not early at all.
TEST(Renderer, TellsTheWaveWhereBetweenSamplesEachChangeFalls) {
  ToneChanges changes;
  FakeStream stream(changes, {{0ms, 1207}, {10ms + 1ns, 1139}, {20ms, 0}});
  DivisorWave wave;
  platform::SoundClock clock;
  ToneRenderer renderer(stream, changes, wave, clock, lag);
  renderer.play(t0);
  // The first set silences the wave at the start of the stretch.
  ASSERT_EQ(wave.earlies.size(), 4u);
  EXPECT_DOUBLE_EQ(wave.earlies[1], 0.0);
  const double sample_ns = 1e9 / rate;
  EXPECT_NEAR(wave.earlies[2], (sample_ns - 1.0) / sample_ns, 1e-9);
}

// A change is heard as far behind its moment as the samples written ahead
// of it, the lag and the cushion, reach, and the wave's own delay after its
// sample: the stream plays from its first write on.
TEST(Renderer, ReportsHowLongAChangeTakesToBeHeard) {
  for (const auto& [wave_delay, heard_ms] : {std::pair{0u, 24.0}, std::pair{48u, 25.0}}) {
    SCOPED_TRACE(wave_delay);
    ToneChanges changes;
    FakeStream stream(changes, {{0ms, 1207}, {100ms, 1139}, {200ms, 0}});
    DivisorWave wave;
    wave.delay_samples = wave_delay;
    platform::SoundClock clock;
    ToneRenderer renderer(stream, changes, wave, clock, lag);
    renderer.play(t0);
    const double worst_ms =
        std::chrono::duration<double, std::milli>(renderer.worst_latency()).count();
    EXPECT_NEAR(worst_ms, heard_ms, 1000.0 / rate);
  }
}

TEST(Renderer, AStreamThatFailsEndsTheStretch) {
  ToneChanges changes;
  FakeStream stream(changes, {{0ms, 1207}, {100ms, 0}});
  stream.fail_after = 2000;
  DivisorWave wave;
  platform::SoundClock clock;
  ToneRenderer renderer(stream, changes, wave, clock, lag);
  EXPECT_EQ(renderer.play(t0), End::failed);
  EXPECT_LE(stream.written.size(), 2000u);
}

// Asked to finish while a tone sounds, the stretch goes silent at once and
// ends within its wind-down, though the tone is not over.
TEST(Renderer, AQuitEndsTheStretchWithinItsWindDown) {
  ToneChanges changes;
  FakeStream stream(changes, {{0ms, 1207}, {10s, 0}});
  stream.quit_at = t0 + 200ms;
  DivisorWave wave;
  platform::SoundClock clock;
  ToneRenderer renderer(stream, changes, wave, clock, lag);
  EXPECT_EQ(renderer.play(t0), End::quit);
  EXPECT_LE(stream.now() - *stream.quit_at, ToneRenderer::quit_wind_down + 10ms);
  const std::vector<Samples> runs = runs_of(stream.written);
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs[1].value, 1207);
  EXPECT_EQ(runs.back().value, 0);
}

// A stop that the wave draws over some samples is written whole before the
// stretch ends, though the stream holds nothing to wait for: a write that
// ends 3 samples after the stop (at sample 6240, a wake-up's) goes on.
TEST(Renderer, AStretchEndsOnlyOnceTheWaveHasDrawnItsStop) {
  ToneChanges changes;
  FakeStream stream(changes, {{0ms, 1207}, {105937500ns, 0}});
  stream.takes_at_once = true;
  DivisorWave wave;
  wave.stop_samples = 32;
  platform::SoundClock clock;
  ToneRenderer renderer(stream, changes, wave, clock, lag);
  EXPECT_EQ(renderer.play(t0), End::played_out);
  EXPECT_TRUE(wave.at_rest());
  const std::vector<Samples> runs = runs_of(stream.written);
  ASSERT_EQ(runs.size(), 3u) << describe(runs);
  EXPECT_EQ(runs[1], (Samples{1207, 5085 + 32}));
  EXPECT_EQ(runs[2].value, 0);
}

// A stream that cannot tell its delay is played out once a whole cushion of
// silence follows the sound.
TEST(Renderer, WithoutADelayAWholeCushionOfSilenceEndsTheStretch) {
  ToneChanges changes;
  FakeStream stream(changes, {{0ms, 1207}, {30ms, 0}});
  stream.knows_delay = false;
  DivisorWave wave;
  platform::SoundClock clock;
  ToneRenderer renderer(stream, changes, wave, clock, lag);
  EXPECT_EQ(renderer.play(t0), End::played_out);
  const std::vector<Samples> runs = runs_of(stream.written);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1], (Samples{1207, 1440}));
  EXPECT_GE(runs[2].length, cushion);
  EXPECT_LT(runs[2].length, cushion + 4 * period);
}

}  // namespace
}  // namespace breltomi::tests
