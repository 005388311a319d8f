#pragma once
// The music's one clock, which the tick and the tone generator both follow:
// the steady clock less the time the sound has lost. On the PC one timer drove
// both the tick and the speaker, so what the tick said was sounding was what
// sounded. Here a sound device plays from its own queue and takes no notice
// of the tick: when it has to wait for samples (the program was stopped, or
// its audio thread or its tick came late) the music has lost that time, and
// the tick goes on from where the sound is rather than from where the wall
// clock is. So a stall delays the tunes by the time lost, and every note is
// still heard whole.
//
// While a stream plays, the audio thread measures the device and raises the
// time lost when the device falls behind; the tick raises it too when it
// wakes later than the stream can absorb (its slack), so that after a stall it
// does not run through the ticks that came due meanwhile before the audio
// thread has looked. Both only ever raise it to a total they have measured,
// never add to it, so the two never count one stall twice. While nothing
// plays the slack is unbounded: a late tick catches up, as a silent run keeps
// the wall clock's time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

namespace breltomi::platform {

class SoundClock {
 public:
  using Nanoseconds = std::chrono::nanoseconds;

  // Music time: what the steady clock says, less the time lost.
  Nanoseconds now() const { return steady_now() - lost(); }
  Nanoseconds lost() const { return Nanoseconds(lost_.load(std::memory_order_acquire)); }
  // The steady clock's time at which the music reaches `music`, as far as is
  // known now (a later loss moves it on).
  Nanoseconds steady_time_of(Nanoseconds music) const { return music + lost(); }

  // The sound has lost `total` since the clock began, if that is more than
  // was known.
  void lose_at_least(Nanoseconds total) {
    std::int64_t known = lost_.load(std::memory_order_relaxed);
    while (total.count() > known &&
           !lost_.compare_exchange_weak(known, total.count(), std::memory_order_acq_rel)) {
    }
  }

  // How late a tick may come before the lateness counts as lost time.
  Nanoseconds slack() const { return Nanoseconds(slack_.load(std::memory_order_acquire)); }
  void set_slack(Nanoseconds slack) { slack_.store(slack.count(), std::memory_order_release); }
  static constexpr Nanoseconds unbounded{std::numeric_limits<std::int64_t>::max()};

  static Nanoseconds steady_now() {
    return std::chrono::duration_cast<Nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }

 private:
  std::atomic<std::int64_t> lost_{0};
  std::atomic<std::int64_t> slack_{unbounded.count()};
};

}  // namespace breltomi::platform
