#include "platform/tone_renderer.h"

#include <algorithm>
#include <span>

namespace breltomi::platform {
namespace {

constexpr std::int64_t ns_per_s = 1'000'000'000;

}  // namespace

ToneRenderer::ToneRenderer(PcmStream& stream, ToneChanges& changes, Waveform& wave,
                           SoundClock& clock, std::chrono::microseconds render_lag)
    : stream_(stream),
      changes_(changes),
      wave_(wave),
      clock_(clock),
      lag_(render_lag),
      samples_(stream.period() * (max_chunk_periods + 2) + stream.ahead() + stream.cushion()) {}

std::chrono::nanoseconds ToneRenderer::frames_time(std::int64_t frames) const {
  const std::int64_t rate = stream_.rate();
  return std::chrono::nanoseconds(frames / rate * ns_per_s + frames % rate * ns_per_s / rate);
}

// The first sample whose moment is not before `at`.
std::int64_t ToneRenderer::first_sample_at(TimePoint at) const {
  if (at == TimePoint::max()) return INT64_MAX;
  const std::int64_t since = std::chrono::nanoseconds(at - origin_).count();
  if (since <= 0) return 0;
  const std::int64_t rate = stream_.rate();
  std::int64_t sample = since / ns_per_s * rate + since % ns_per_s * rate / ns_per_s;
  while (sample_time(sample) < at) ++sample;
  return sample;
}

ToneRenderer::End ToneRenderer::play(TimePoint now) {
  // While the stretch plays, a tick later than the cushion and the lag is
  // lost time: a change that late could no longer be written on its sample.
  const auto cushion = static_cast<std::int64_t>(stream_.cushion());
  grown_ = std::chrono::nanoseconds(0);
  clock_.set_slack(frames_time(cushion) + lag_);
  struct Unbounded {
    SoundClock& clock;
    ~Unbounded() { clock.set_slack(SoundClock::unbounded); }
  } unbounded_after{clock_};

  // Sample 0 stands for the moment at which the cushion written at once ends
  // one render lag before now, as in steady streaming, so the delay from a
  // change to its sound is the same for every stretch. A first change older
  // than that (the stream was still opening) starts the timeline instead, so
  // that nothing of it is lost.
  origin_ = std::min(music(now) - lag_ - frames_time(cushion), changes_.front().at);
  trailing_zeros_ = 0;
  speaker_on_ = false;
  ending_ = false;
  last_divisor_ = 0;
  wave_.set(0, 0.0);

  // Each write takes for good every sample whose moment is one render lag
  // past: a period's worth when the stream is written on the clock, more when
  // the thread woke late. A stream that lets frames be written again also
  // gets its samples ahead of that, drawn as if nothing changed but for the
  // sounding entry's end: that entry to its end, and silence after it; a
  // change is written again from its sample on.
  const auto period = static_cast<std::int64_t>(stream_.period());
  const auto ahead = static_cast<std::int64_t>(stream_.ahead());
  const auto room = static_cast<std::int64_t>(samples_.size());
  const std::int64_t most = period * static_cast<std::int64_t>(max_chunk_periods);
  const std::int64_t silence_ahead = std::min(ahead, period * 3 / 2);
  std::int64_t first = 0;
  // The end of what the stream was given.
  std::int64_t written = 0;
  std::optional<TimePoint> quit_at;
  wave_.mark();
  marked_ending_ = ending_;
  marked_until_ = until_;
  for (;;) {
    now = wait(sample_time(first + period) + lag_, quit_at);
    if (changes_.quitting()) {
      if (!quit_at) quit_at = now;
      if (now - *quit_at > quit_wind_down) return End::quit;
      if (!changes_.pending() && speaker_on_) {
        speaker_on_ = false;
        ending_ = false;
        wave_.set(0, 0.0);
      }
    }
    follow_the_device(now, written);
    dry_ = stream_.queued() == 0;
    // Samples the device may have taken are written for good already.
    const std::int64_t free_from =
        std::max(first, written - static_cast<std::int64_t>(stream_.rewritable()));
    std::int64_t end = std::clamp(first_sample_at(music(now) - lag_), first, first + most);
    end = std::max(end, free_from);
    const TimePoint origin_before = origin_;
    const std::optional<std::int64_t> change = render(first, first, end, free_from, true);
    if (origin_ != origin_before) follow_the_device(now, written);
    // The wave, as it is at `end`, is where the next write starts from.
    wave_.mark();
    marked_ending_ = ending_;
    marked_until_ = until_;
    const std::int64_t zeros_at_end = trailing_zeros_;
    std::int64_t target = end;
    if (ahead > 0) {
      // An entry with an end: to that end and a cushion of silence after
      // it; one whose end has passed waits for its late next change. Silence
      // with no end: enough to sleep a period on.
      if (!speaker_on_ || until_ == TimePoint::max()) {
        target = end + silence_ahead;
      } else if (ending_) {
        target = std::min(first_sample_at(until_) + cushion, end + ahead);
      }
      target = std::clamp(std::max(target, written), end, first + room);
      render(first, end, target, target, false);
    }
    // From the earliest sample not given before, or the change's.
    const std::int64_t from = std::min(change.value_or(written), written);
    if (!stream_.write(static_cast<std::size_t>(written - from), samples_.data() + (from - first),
                       static_cast<std::size_t>(target - from), write_stall)) {
      return End::failed;
    }
    if (change) note_latency(*change, target, now);
    written = target;
    const bool silent_to_the_end = !speaker_on_ && !changes_.pending() && played_out();
    wave_.back_to_mark();
    ending_ = marked_ending_;
    until_ = marked_until_;
    trailing_zeros_ = zeros_at_end;
    first = end;
    if (silent_to_the_end) return quit_at ? End::quit : End::played_out;
  }
}

// Sleeps until the next period is due. A stream written ahead wakes for a
// change, so as to write it the render lag after its moment, and for a quit.
ToneRenderer::TimePoint ToneRenderer::wait(TimePoint ready,
                                           const std::optional<TimePoint>& quit_at) {
  for (;;) {
    const std::uint32_t noticed = changes_.noticed();
    // `ready` and a change's moment are music time; the wait is steady.
    TimePoint due = ready + clock_.lost();
    // The first write that holds the change's sample.
    if (stream_.ahead() > 0 && changes_.pending()) {
      const TimePoint sounds = sample_time(first_sample_at(changes_.front().at));
      due = std::min(due, sounds + lag_ + clock_.lost() + std::chrono::nanoseconds(1));
    }
    if (quit_at) due = std::min(due, *quit_at + quit_wind_down + std::chrono::nanoseconds(1));
    const TimePoint now = stream_.wait(due, changes_, noticed);
    if (now >= due || (changes_.quitting() && !quit_at)) return now;
  }
}

// The device takes the music's moment t at t plus the time lost, the cushion
// and the lag; a device that has run dry takes the next sample written later
// than that, and the difference is lost time. Only a device that has taken
// all it was given counts: a report of where a server reads from is coarser
// than the cushion (PipeWire's service reads in blocks of its graph's cycle).
void ToneRenderer::follow_the_device(TimePoint now, std::int64_t written) {
  if (stream_.queued() != 0) return;
  const std::int64_t taken = written;
  const auto cushion = static_cast<std::int64_t>(stream_.cushion());
  const std::chrono::nanoseconds behind =
      now - sample_time(taken) - frames_time(cushion) - grown_ - lag_;
  if (behind > clock_.lost() + device_tolerance) clock_.lose_at_least(behind);
}

// Renders the samples from `from` to `to` into the buffer, whose first
// element is sample `first`: with the pending changes (`take_changes`), none
// before `free_from`, and the end of the sounding entry; returns the first
// sample at which a change took effect.
std::optional<std::int64_t> ToneRenderer::render(std::int64_t first, std::int64_t from,
                                                 std::int64_t to, std::int64_t free_from,
                                                 bool take_changes) {
  std::optional<std::int64_t> change;
  std::int64_t sample = from;
  for (;;) {
    const bool real = take_changes && changes_.pending();
    std::int64_t real_at = INT64_MAX;
    std::int64_t real_due = INT64_MAX;
    if (real) {
      real_due = first_sample_at(changes_.front().at);
      real_at = std::max({sample, real_due, free_from});
    }
    const std::int64_t end_due = ending_ ? first_sample_at(until_) : INT64_MAX;
    const std::int64_t end_at = ending_ ? std::max(sample, end_due) : INT64_MAX;
    // A change due on the very sample the sound ends on goes on from there.
    if (end_at < real_at && end_at < to) {
      fill(first, sample, end_at);
      sample = end_at;
      wave_.set(0, end_at == end_due ? early_at(until_, end_at) : 0.0);
      ending_ = false;
      continue;
    }
    // A change too late for the samples before `free_from` starts what is
    // written after them.
    if (real_at > to || (real_at == to && real_at != free_from)) break;
    const ToneChange& c = changes_.front();
    fill(first, sample, real_at);
    sample = real_at;
    double early = 0.0;
    if (real_due == real_at) {
      early = early_at(c.at, real_at);
    } else {
      // Too late for its own sample: the change and everything after it go
      // on from the first sample still free, whole.
      origin_ = c.at - frames_time(real_at);
      // A device that takes its samples earlier than the cushion allows
      // (one that reads ahead in blocks of its own) is given a larger one:
      // the sound comes later after the tick from now on, and the next
      // change is in time. One that ran dry has lost the time instead.
      if (!dry_) {
        grown_ += frames_time(real_at - real_due);
        clock_.set_slack(frames_time(static_cast<std::int64_t>(stream_.cushion())) + grown_ + lag_);
      }
    }
    wave_.set(c.divisor, early);
    speaker_on_ = c.divisor != 0;
    last_divisor_ = c.divisor;
    ending_ = c.divisor != 0 && c.until != TimePoint::max();
    until_ = c.until;
    if (!change) {
      change = real_at;
      change_at_ = c.at;
    }
    changes_.pop();
  }
  fill(first, sample, to);
  return change;
}

// How far, in samples (0 to below 1), the moment `at` lies before the moment
// of `sample`, the first sample at or after it: exactly, in billionths of a
// sample, both counted from the origin.
double ToneRenderer::early_at(TimePoint at, std::int64_t sample) const {
  const std::int64_t since = std::chrono::nanoseconds(at - origin_).count();
  const std::int64_t before = sample * ns_per_s - since * static_cast<std::int64_t>(stream_.rate());
  return std::clamp(static_cast<double>(before) / ns_per_s, 0.0, 0.999999999);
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
  worst_latency_ =
      std::max(worst_latency_, std::chrono::nanoseconds(plays_at - (change_at_ + clock_.lost())));
}

}  // namespace breltomi::platform
