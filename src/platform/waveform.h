#pragma once
// What the tone renderer draws its samples from: a wave told each change of
// pitch as it comes and asked for the samples between changes. The renderer
// decides on which sample a change falls; the wave decides what the samples
// look like.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/tick_source.h"

namespace breltomi::platform {

// Pitches above this are silent; the tunes' rests and gaps use one (divisor
// 18, about 66 kHz).
inline constexpr double highest_audible_hz = 20000.0;

// Whether the speaker sounds anything one can hear at `divisor` (0: off).
constexpr bool audible(std::uint16_t divisor) {
  return divisor != 0 && static_cast<double>(timer_clock_hz) / divisor <= highest_audible_hz;
}

class Waveform {
 public:
  virtual ~Waveform() = default;

  // From the next sample on, the speaker sounds 1193180 / divisor Hz (0: the
  // speaker is off). The change's exact moment lies `early` samples (0 to
  // below 1) before that sample's moment.
  virtual void set(std::uint16_t divisor, double early) = 0;
  // The next samples, one for each element.
  virtual void render(std::span<std::int16_t> samples) = 0;
  // How many samples after its moment a change is heard.
  virtual std::size_t delay() const { return 0; }
  // Whether the wave is silent and everything drawn so far has been
  // rendered: the samples to come are silence until the next change.
  virtual bool at_rest() const = 0;

  // Keeps the wave as it is, to come back to: what is rendered after it can
  // be rendered again, with changes that were not known the first time.
  virtual void mark() = 0;
  // Back to the wave as it was at the latest mark.
  virtual void back_to_mark() = 0;
};

}  // namespace breltomi::platform
