#pragma once
// The square wave of the tone generator, band-limited: each edge is drawn as
// a band-limited step at its exact moment between samples, so the wave holds
// its odd harmonics below half the sample rate and next to nothing else (the
// folded harmonics of a square wave taken at each sample's moment would be
// an inharmonic buzz 16 to 19 dB below the tune's pitches). The whole wave
// sounds `delay()` samples (a third of a millisecond at 48 kHz) after its
// moments.
//
// The phase carries over a change of pitch; a wave that starts after silence
// starts at the top of its first half period, and a stop is a step back to
// silence at its moment.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/band_limited_step.h"
#include "platform/waveform.h"

namespace breltomi::platform {

class SquareWave final : public Waveform {
 public:
  // The level is ±amplitude.
  SquareWave(unsigned rate, std::int16_t amplitude);

  // Divisor 0 (speaker off) and divisors above hearing or above the rate's
  // limit are silent.
  void set(std::uint16_t divisor, double early) override;
  void render(std::span<std::int16_t> samples) override;
  std::size_t delay() const override { return BandLimitedStep::delay; }
  bool at_rest() const override;
  void mark() override { marked_ = now_; }
  void back_to_mark() override { now_ = marked_; }

 private:
  // A step of `size` whose moment lies `early` samples before sample
  // `sample` (counted from the next sample).
  void step(std::size_t sample, double early, double size);

  struct State {
    // The level after every step drawn so far.
    double level = 0.0;
    // In samples; 0 while silent.
    double half_period = 0.0;
    // The moment of the next edge, in samples from the next sample's moment.
    double next_edge = 0.0;
    // What the steps drawn so far still add to the coming samples, the next
    // one at `next`.
    std::array<double, BandLimitedStep::width> pending{};
    std::size_t next = 0;
  };

  const BandLimitedStep& shape_;
  double rate_;
  double amplitude_;
  State now_;
  State marked_;
};

}  // namespace breltomi::platform
