#include "platform/tone_renderer.h"

#include <algorithm>
#include <span>

namespace breltomi::platform {
namespace {

constexpr std::int64_t ns_per_s = 1'000'000'000;

}  // namespace

ToneRenderer::ToneRenderer(PcmStream& stream, ToneChanges& changes, Waveform& wave,
                           std::chrono::microseconds render_lag)
    : stream_(stream),
      changes_(changes),
      wave_(wave),
      lag_(render_lag),
      samples_(stream.period() * max_chunk_periods + stream.ahead()) {}

std::chrono::nanoseconds ToneRenderer::frames_time(std::int64_t frames) const {
  const std::int64_t rate = stream_.rate();
  return std::chrono::nanoseconds(frames / rate * ns_per_s + frames % rate * ns_per_s / rate);
}

// The first sample whose moment is not before `at`.
std::int64_t ToneRenderer::first_sample_at(TimePoint at) const {
  const std::int64_t since = std::chrono::nanoseconds(at - origin_).count();
  if (since <= 0) return 0;
  const std::int64_t rate = stream_.rate();
  std::int64_t sample = since / ns_per_s * rate + since % ns_per_s * rate / ns_per_s;
  while (sample_time(sample) < at) ++sample;
  return sample;
}

ToneRenderer::End ToneRenderer::play(TimePoint now) {
  // Sample 0 stands for the moment at which the cushion written at once ends
  // one render lag before now, as in steady streaming, so the delay from a
  // change to its sound is the same for every stretch. What a paused stream
  // still holds from before counts as part of the cushion. A first change
  // older than that (the stream was still opening) starts the timeline
  // instead, so that nothing of it is lost.
  const auto cushion = static_cast<std::int64_t>(stream_.cushion());
  const auto held = std::min(static_cast<std::int64_t>(stream_.held()), cushion);
  origin_ = std::min(now - lag_ - frames_time(cushion - held), changes_.front().at);
  trailing_zeros_ = 0;
  speaker_on_ = false;
  last_divisor_ = 0;
  wave_.set(0, 0.0);

  // Each write takes every sample whose moment is one render lag past: a
  // period's worth when the stream is written on the clock, more when the
  // thread woke late. A stream that lets frames be written again also gets
  // its samples ahead of that, drawn as if nothing changed; a change is
  // written again from its sample on.
  const auto period = static_cast<std::int64_t>(stream_.period());
  const auto ahead = static_cast<std::int64_t>(stream_.ahead());
  const auto most = static_cast<std::int64_t>(samples_.size()) - ahead;
  std::int64_t first = 0;
  // The end of what the stream was given.
  std::int64_t written = 0;
  std::optional<TimePoint> quit_at;
  wave_.mark();
  for (;;) {
    now = wait(sample_time(first + period) + lag_, quit_at);
    if (changes_.quitting()) {
      if (!quit_at) quit_at = now;
      if (now - *quit_at > quit_wind_down) return End::quit;
      if (!changes_.pending() && speaker_on_) {
        speaker_on_ = false;
        wave_.set(0, 0.0);
      }
    }
    const std::int64_t end = std::clamp(first_sample_at(now - lag_), first, first + most);
    if (end == first) continue;
    const std::optional<std::int64_t> change = render(first, end);
    // The wave, as it is at `end`, is where the next write starts from.
    wave_.mark();
    const std::int64_t zeros_at_end = trailing_zeros_;
    const std::int64_t target = ahead == 0 ? end : std::max(written, end + ahead);
    fill(first, end, target);
    // From the earliest sample not given before, or the change's.
    const std::int64_t from = std::min(change.value_or(written), written);
    if (!stream_.rewrite(static_cast<std::size_t>(written - from), samples_.data() + (from - first),
                         static_cast<std::size_t>(target - from), write_stall)) {
      return End::failed;
    }
    if (change) note_latency(*change, target, now);
    written = target;
    const bool silent_to_the_end = !speaker_on_ && !changes_.pending() && played_out();
    wave_.back_to_mark();
    trailing_zeros_ = zeros_at_end;
    first = end;
    if (silent_to_the_end) return quit_at ? End::quit : End::played_out;
  }
}

// Sleeps until the next period is due. A stream written ahead wakes for a
// change, so as to write it the render lag after its moment, and for a quit.
ToneRenderer::TimePoint ToneRenderer::wait(TimePoint ready,
                                           const std::optional<TimePoint>& quit_at) {
  if (stream_.ahead() == 0) {
    return stream_.wait(ready, changes_, changes_.noticed());
  }
  for (;;) {
    const std::uint32_t noticed = changes_.noticed();
    TimePoint due = ready;
    // The first write that holds the change's sample.
    if (changes_.pending()) {
      const TimePoint sounds = sample_time(first_sample_at(changes_.front().at));
      due = std::min(due, sounds + lag_ + std::chrono::nanoseconds(1));
    }
    if (quit_at) due = std::min(due, *quit_at + quit_wind_down + std::chrono::nanoseconds(1));
    const TimePoint now = stream_.wait(due, changes_, noticed);
    if (now >= due || (changes_.quitting() && !quit_at)) return now;
  }
}

// Renders the samples from `first` to `end` into the buffer; returns the
// first sample at which a change took effect.
std::optional<std::int64_t> ToneRenderer::render(std::int64_t first, std::int64_t end) {
  std::optional<std::int64_t> change;
  std::int64_t sample = first;
  while (changes_.pending()) {
    const ToneChange& c = changes_.front();
    // A change whose moment has already been rendered (its tick came late)
    // takes effect on the first sample not yet rendered.
    const std::int64_t due = first_sample_at(c.at);
    const std::int64_t at_sample = std::max(sample, due);
    if (at_sample >= end) break;
    fill(first, sample, at_sample);
    sample = at_sample;
    // In billionths of a sample, exactly: the sample's moment less the
    // change's, both counted from the origin.
    double early = 0.0;
    if (due == at_sample) {
      const std::int64_t since = std::chrono::nanoseconds(c.at - origin_).count();
      const std::int64_t before = at_sample * ns_per_s - since * stream_.rate();
      early = std::clamp(static_cast<double>(before) / ns_per_s, 0.0, 0.999999999);
    }
    wave_.set(c.divisor, early);
    speaker_on_ = c.divisor != 0;
    last_divisor_ = c.divisor;
    if (!change) {
      change = at_sample;
      change_at_ = c.at;
    }
    changes_.pop();
  }
  fill(first, sample, end);
  return change;
}

void ToneRenderer::fill(std::int64_t first, std::int64_t from, std::int64_t to) {
  if (to <= from) return;
  const std::span<std::int16_t> part(samples_.data() + (from - first),
                                     static_cast<std::size_t>(to - from));
  wave_.render(part);
  for (const std::int16_t value : part) trailing_zeros_ = value == 0 ? trailing_zeros_ + 1 : 0;
}

// Whether everything the stream still holds is silence. The wave's stop
// must have been drawn whole first: a band-limited step sounds after its
// moment, and a stream that takes samples at once has no delay to wait for.
bool ToneRenderer::played_out() {
  if (!wave_.at_rest()) return false;
  const std::int64_t delay = stream_.delay();
  if (delay >= 0) return delay <= trailing_zeros_;
  return trailing_zeros_ >= static_cast<std::int64_t>(stream_.cushion());
}

// The change's sample stands `end - sample` frames before the end of what was
// just written; the stream plays that end after its reported delay, and the
// wave sounds the change its own delay after that sample.
void ToneRenderer::note_latency(std::int64_t sample, std::int64_t end, TimePoint now) {
  const std::int64_t delay = std::max<std::int64_t>(stream_.delay(), 0);
  const auto wave_delay = static_cast<std::int64_t>(wave_.delay());
  const TimePoint plays_at = now + frames_time(delay) - frames_time(end - sample - wave_delay);
  worst_latency_ = std::max(worst_latency_, std::chrono::nanoseconds(plays_at - change_at_));
}

}  // namespace breltomi::platform
