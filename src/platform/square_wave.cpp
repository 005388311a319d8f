#include "platform/square_wave.h"

#include <algorithm>

#include "platform/tick_source.h"

namespace breltomi::platform {

SquareWave::SquareWave(unsigned rate, std::int16_t amplitude)
    : shape_(BandLimitedStep::get()), rate_(rate), amplitude_(amplitude) {}

void SquareWave::set(std::uint16_t divisor, double early) {
  // The change's moment, in samples from the next sample's moment. The old
  // pitch's edges up to it are drawn first.
  const double at = -early;
  while (now_.half_period > 0.0 && now_.next_edge <= at) {
    step(0, -now_.next_edge, -2.0 * now_.level);
    now_.next_edge += now_.half_period;
  }
  const double hz = divisor == 0 ? 0.0 : static_cast<double>(timer_clock_hz) / divisor;
  if (!audible(divisor) || hz >= rate_ / 2.0) {
    if (now_.level != 0.0) step(0, early, -now_.level);
    now_.half_period = 0.0;
    return;
  }
  const double half_period = rate_ * divisor / (2.0 * timer_clock_hz);
  if (now_.half_period == 0.0) {
    step(0, early, amplitude_);
    now_.next_edge = at + half_period;
  } else {
    // The same fraction of the half period is left at the new pitch.
    now_.next_edge = at + (now_.next_edge - at) / now_.half_period * half_period;
  }
  now_.half_period = half_period;
}

void SquareWave::render(std::span<std::int16_t> samples) {
  constexpr std::size_t width = BandLimitedStep::width;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto moment = static_cast<double>(i);
    while (now_.half_period > 0.0 && now_.next_edge <= moment) {
      step(i, moment - now_.next_edge, -2.0 * now_.level);
      now_.next_edge += now_.half_period;
    }
    double& pending = now_.pending[(now_.next + i) % width];
    // To the nearest, halves away from zero, without a call into libm.
    const double value = std::clamp(now_.level + pending, -32768.0, 32767.0);
    pending = 0.0;
    samples[i] = static_cast<std::int16_t>(value < 0.0 ? value - 0.5 : value + 0.5);
  }
  now_.next = (now_.next + samples.size()) % width;
  if (now_.half_period > 0.0) now_.next_edge -= static_cast<double>(samples.size());
}

bool SquareWave::at_rest() const {
  // Each sample's part of the steps is cleared as it is rendered.
  return now_.level == 0.0 && now_.half_period == 0.0 &&
         std::all_of(now_.pending.begin(), now_.pending.end(), [](double p) { return p == 0.0; });
}

void SquareWave::step(std::size_t sample, double early, double size) {
  now_.level += size;
  shape_.add_residual(early, size, now_.pending, now_.next + sample);
}

}  // namespace breltomi::platform
