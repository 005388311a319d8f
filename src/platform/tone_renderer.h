#pragma once
// Renders the tone generator's changes into a PcmStream, one stretch of sound
// at a time: from the first change after silence until the speaker is off and
// everything the stream still holds is silence.
//
// The stream is rendered from a timeline: each sample stands for one moment
// on the audio clock, and a change takes effect on the first sample at or
// after its moment, so a tone lasts exactly as long as its ticks whatever the
// stream does with the samples. Rendering runs `render_lag` behind the clock,
// so that a tick that runs a little late has queued its change before the
// samples it affects are made, and the stream's cushion is kept written ahead
// of that.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pcm_stream.h"
#include "platform/tone_changes.h"
#include "platform/waveform.h"

namespace breltomi::platform {

class ToneRenderer {
 public:
  using TimePoint = AudioClock::time_point;

  enum class End {
    played_out,  // the speaker went off and the stream has played it all
    quit,        // the consumer was asked to finish: silent, or the wind-down is over
    failed,      // the stream failed or stalled: of no further use
  };

  ToneRenderer(PcmStream& stream, ToneChanges& changes, Waveform& wave,
               std::chrono::microseconds render_lag);

  // Plays one stretch, starting with the oldest change, which must be
  // pending; `now` is the time on the audio clock.
  End play(TimePoint now);

  // The longest time so far from a change's moment to its first sample being
  // heard, as the stream reports its delay.
  std::chrono::nanoseconds worst_latency() const { return worst_latency_; }
  // The divisor of the latest change the stretch took (0 before any).
  std::uint16_t last_divisor() const { return last_divisor_; }

  // A stream that takes nothing for this long is given up. Generous: an idle
  // sound server can take a second or two to start pulling a new stream.
  static constexpr std::chrono::milliseconds write_stall{3000};
  // How long a stretch runs on, once the consumer is asked to finish, to play
  // its last silent samples.
  static constexpr std::chrono::milliseconds quit_wind_down{60};

 private:
  std::chrono::nanoseconds frames_time(std::int64_t frames) const;
  TimePoint sample_time(std::int64_t sample) const { return origin_ + frames_time(sample); }
  std::int64_t first_sample_at(TimePoint at) const;
  TimePoint wait(TimePoint ready, const std::optional<TimePoint>& quit_at);
  std::optional<std::int64_t> render(std::int64_t first, std::int64_t end);
  void fill(std::int64_t first, std::int64_t from, std::int64_t to);
  bool played_out();
  void note_latency(std::int64_t sample, std::int64_t end, TimePoint now);

  // The most one write takes, in periods: a thread that woke later than that
  // catches up over several writes.
  static constexpr std::size_t max_chunk_periods = 4;

  PcmStream& stream_;
  ToneChanges& changes_;
  Waveform& wave_;
  std::chrono::nanoseconds lag_;
  std::vector<std::int16_t> samples_;
  // The moment sample 0 of the stretch stands for.
  TimePoint origin_{};
  // The moment of the first change of the latest write.
  TimePoint change_at_{};
  std::int64_t trailing_zeros_ = 0;
  bool speaker_on_ = false;
  std::uint16_t last_divisor_ = 0;
  std::chrono::nanoseconds worst_latency_{0};
};

}  // namespace breltomi::platform
