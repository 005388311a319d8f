#pragma once
// The square-wave tone generator of the PC speaker: it sounds
// 1193180 / divisor Hz while the speaker is on.
//
// Each change comes with its moment `at`: a time on the tick source's clock,
// counted from that clock's epoch. SteadyTick's clock is
// std::chrono::steady_clock, the clock AudioTone plays on (AudioClock); a
// simulated tick counts from 0.

#include <cstdint>

#include "platform/tick_source.h"

namespace breltomi::platform {

class ToneGenerator {
 public:
  virtual ~ToneGenerator() = default;

  // From time `at` on, the speaker is on and sounds 1193180 / divisor Hz.
  // Divisors giving pitches far above hearing are silent.
  virtual void sound(std::uint16_t divisor, Nanoseconds at) = 0;
  // From time `at` on, the speaker is off.
  virtual void silence(Nanoseconds at) = 0;
};

// Both calls come from one thread at a time (the tick, or the program thread
// while the tick is held off); they never wait, allocate or lock.

}  // namespace breltomi::platform
