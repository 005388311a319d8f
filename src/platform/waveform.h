#pragma once
// What the tone renderer draws its samples from: a wave told each change of
// pitch as it comes and asked for the samples between changes. The renderer
// decides on which sample a change falls; the wave decides what the samples
// look like.

#include <cstdint>
#include <span>

namespace breltomi::platform {

class Waveform {
 public:
  virtual ~Waveform() = default;

  // From the next sample on, the speaker sounds 1193180 / divisor Hz (0: the
  // speaker is off). The change's exact moment lies `early` samples (0 to
  // below 1) before that sample's moment.
  virtual void set(std::uint16_t divisor, double early) = 0;
  // The next samples, one for each element.
  virtual void render(std::span<std::int16_t> samples) = 0;
};

}  // namespace breltomi::platform
