#pragma once
// The square-wave tone generator of the PC speaker: it sounds
// 1193180 / divisor Hz while the speaker is on.
//
// Each change comes with its moment `at`: a time on the tick source's clock,
// counted from that clock's epoch. SteadyTick's clock is the sound clock that
// AudioTone keeps (sound_clock.h); a simulated tick counts from 0.

#include <cstdint>

#include "platform/tick_source.h"

namespace breltomi::platform {

// A sound whose end is not known: it lasts until the next change.
inline constexpr Nanoseconds until_next_change = Nanoseconds::max();

class ToneGenerator {
 public:
  virtual ~ToneGenerator() = default;

  // From time `at` on, the speaker is on and sounds 1193180 / divisor Hz;
  // divisors giving pitches far above hearing are silent. `until` is when
  // the next change is due. A generator that writes its sound ahead of time
  // writes this one to `until` and silence after it, so that a next change
  // that comes late leaves silence between the two rather than a longer tone.
  virtual void sound(std::uint16_t divisor, Nanoseconds at, Nanoseconds until) = 0;
  // From time `at` on, the speaker is off.
  virtual void silence(Nanoseconds at) = 0;
};

// Both calls come from one thread at a time (the tick, or the program thread
// while the tick is held off); they never wait, allocate or lock.

}  // namespace breltomi::platform
