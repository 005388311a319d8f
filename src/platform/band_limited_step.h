#pragma once
// A step of level drawn band-limited, so that a wave made of steps (the
// square wave) has next to nothing above half the sample rate to fold back
// below it. The step is the unit step through a low-pass filter: a sinc cut
// off at 0.41 of the sample rate under a Kaiser window (beta 9), 32 samples
// wide. The filter is symmetric, so the band-limited step is half way up
// exactly `delay` samples after its moment, and it is all drawn on samples
// after that moment: the wave learns of an edge when its first sample comes.
//
// Everything from half the rate up is taken down by more than 100 dB, enough
// that a square wave's folded harmonics stay below what 16-bit samples can
// show; what lies between 0.32 and 0.5 of the rate (above 15 kHz at 48 kHz)
// is taken down partly.

#include <array>
#include <cstddef>

namespace breltomi::platform {

class BandLimitedStep {
 public:
  // Samples from the step's moment to its end, and to its half-way point.
  static constexpr std::size_t width = 32;
  static constexpr std::size_t delay = width / 2;

  // The table, made on first use (under a millisecond).
  static const BandLimitedStep& get();

  // Adds `size` times what the band-limited step lacks of the whole step to
  // the `width` samples from the first one at or after its moment: from
  // -size (not begun) to 0 (settled). The step lies `early` samples (0 to
  // below 1) before that first sample, whose place in the ring is `first`.
  void add_residual(double early, double size, std::array<double, width>& ring,
                    std::size_t first) const;

 private:
  BandLimitedStep();

  // Fractions of a sample tabulated; between them the table is interpolated
  // linearly, which is exact to a few millionths of the step.
  static constexpr std::size_t fractions = 256;
  // rows_[j][k]: the residual on sample k for a step j / fractions early.
  std::array<std::array<float, width>, fractions + 1> rows_{};
};

}  // namespace breltomi::platform
