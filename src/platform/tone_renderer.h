#pragma once
// Renders the tone generator's changes into a PcmStream, one stretch of sound
// at a time: from the first change after silence until the speaker is off and
// everything the stream still holds is silence.
//
// The stream is rendered from a timeline: each sample stands for one moment
// of music time (the sound clock's, sound_clock.h), and a change takes effect
// on the first sample at or after its moment, so a tone lasts exactly as long
// as its ticks whatever the stream does with the samples. A sound whose end is
// known is written to its end, and silence after it: a next change that comes
// late leaves silence between the two. A change is never written over samples
// the device may already have taken: one that comes too late for its own
// sample goes on the first sample still free, and the rest of the timeline
// with it, so the note after it is whole and the tunes go on later.
//
// The device's progress drives the sound clock while the stretch plays: the
// device takes the music's moment t at t plus the time lost, the cushion and
// the render lag. When it takes a moment later than that (it ran dry, or a
// change had to go later), the difference is lost time; the tick, which
// follows the same clock, then comes later by as much.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pcm_stream.h"
#include "platform/sound_clock.h"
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

  // Rendering runs `render_lag` behind the clock, so that a tick that runs a
  // little late has queued its change before the samples it affects are
  // made; the stream's cushion is kept written for good ahead of that.
  ToneRenderer(PcmStream& stream, ToneChanges& changes, Waveform& wave, SoundClock& clock,
               std::chrono::microseconds render_lag);

  // Plays one stretch, starting with the oldest change, which must be
  // pending; `now` is the time on the steady clock.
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
  // How far the device may fall behind the sound clock before the clock
  // counts it as lost time: more than the noise of a device's report of its
  // progress.
  static constexpr std::chrono::milliseconds device_tolerance{4};

 private:
  std::chrono::nanoseconds frames_time(std::int64_t frames) const;
  TimePoint sample_time(std::int64_t sample) const { return origin_ + frames_time(sample); }
  std::int64_t first_sample_at(TimePoint at) const;
  TimePoint music(TimePoint steady) const { return steady - clock_.lost(); }
  TimePoint wait(TimePoint ready, const std::optional<TimePoint>& quit_at);
  void follow_the_device(TimePoint now, std::int64_t written);
  std::optional<std::int64_t> render(std::int64_t first, std::int64_t from, std::int64_t to,
                                     std::int64_t free_from, bool take_changes);
  void fill(std::int64_t first, std::int64_t from, std::int64_t to);
  double early_at(TimePoint at, std::int64_t sample) const;
  bool played_out();
  void note_latency(std::int64_t sample, std::int64_t end, TimePoint now);

  // The most one write renders for good, in periods: a thread that woke later
  // than that catches up over several writes.
  static constexpr std::size_t max_chunk_periods = 4;

  PcmStream& stream_;
  ToneChanges& changes_;
  Waveform& wave_;
  SoundClock& clock_;
  std::chrono::nanoseconds lag_;
  std::vector<std::int16_t> samples_;
  // The moment sample 0 of the stretch stands for, on the sound clock; moved
  // on when a change has to go later than its moment.
  TimePoint origin_{};
  // The moment of the first change of the latest write.
  TimePoint change_at_{};
  // When the sounding entry's next change is due, and whether the sound still
  // has to end there (and on the mark, for writing ahead and back).
  TimePoint until_{};
  bool ending_ = false;
  TimePoint marked_until_{};
  bool marked_ending_ = false;
  // How much the cushion has grown in this stretch, and whether the device
  // had run dry at the latest write.
  std::chrono::nanoseconds grown_{0};
  bool dry_ = false;
  std::int64_t trailing_zeros_ = 0;
  bool speaker_on_ = false;
  std::uint16_t last_divisor_ = 0;
  std::chrono::nanoseconds worst_latency_{0};
};

}  // namespace breltomi::platform
