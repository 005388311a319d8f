#pragma once
// The square wave of the tone generator, taken at each sample's moment. The
// phase carries over a change of pitch, so a new pitch starts on a sample
// without a click, and a wave that starts after silence starts at the top of
// its first half period.

#include <cstdint>
#include <span>

#include "platform/tick_source.h"
#include "platform/waveform.h"

namespace breltomi::platform {

class SquareWave final : public Waveform {
 public:
  SquareWave(unsigned rate, std::int16_t amplitude) : rate_(rate), amplitude_(amplitude) {}

  // Divisor 0 (speaker off) and divisors above hearing or above the rate's
  // limit are silent. The moment within the sample is not used: every edge
  // falls on a sample.
  void set(std::uint16_t divisor, double /*early*/) override {
    const double hz = divisor == 0 ? 0.0 : static_cast<double>(timer_clock_hz) / divisor;
    if (hz <= 0.0 || hz > highest_audible_hz || hz >= rate_ / 2.0) {
      on_ = false;
      return;
    }
    if (!on_) phase_ = 0.0;
    on_ = true;
    step_ = hz / rate_;
  }

  void render(std::span<std::int16_t> samples) override {
    for (std::int16_t& sample : samples) sample = next();
  }

 private:
  std::int16_t next() {
    if (!on_) return 0;
    const std::int16_t value = phase_ < 0.5 ? amplitude_ : static_cast<std::int16_t>(-amplitude_);
    phase_ += step_;
    if (phase_ >= 1.0) phase_ -= 1.0;
    return value;
  }

  static constexpr double highest_audible_hz = 20000.0;
  unsigned rate_;
  std::int16_t amplitude_;
  bool on_ = false;
  double phase_ = 0.0;
  double step_ = 0.0;
};

}  // namespace breltomi::platform
