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
  while (half_period_ > 0.0 && next_edge_ <= at) {
    step(0, -next_edge_, -2.0 * level_);
    next_edge_ += half_period_;
  }
  const double hz = divisor == 0 ? 0.0 : static_cast<double>(timer_clock_hz) / divisor;
  if (!audible(divisor) || hz >= rate_ / 2.0) {
    if (level_ != 0.0) step(0, early, -level_);
    half_period_ = 0.0;
    return;
  }
  const double half_period = rate_ * divisor / (2.0 * timer_clock_hz);
  if (half_period_ == 0.0) {
    step(0, early, amplitude_);
    next_edge_ = at + half_period;
  } else {
    // The same fraction of the half period is left at the new pitch.
    next_edge_ = at + (next_edge_ - at) / half_period_ * half_period;
  }
  half_period_ = half_period;
}

void SquareWave::render(std::span<std::int16_t> samples) {
  constexpr std::size_t width = BandLimitedStep::width;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto moment = static_cast<double>(i);
    while (half_period_ > 0.0 && next_edge_ <= moment) {
      step(i, moment - next_edge_, -2.0 * level_);
      next_edge_ += half_period_;
    }
    double& pending = pending_[(next_ + i) % width];
    // To the nearest, halves away from zero, without a call into libm.
    const double value = std::clamp(level_ + pending, -32768.0, 32767.0);
    pending = 0.0;
    samples[i] = static_cast<std::int16_t>(value < 0.0 ? value - 0.5 : value + 0.5);
  }
  next_ = (next_ + samples.size()) % width;
  if (half_period_ > 0.0) next_edge_ -= static_cast<double>(samples.size());
}

bool SquareWave::at_rest() const {
  // Each sample's part of the steps is cleared as it is rendered.
  return level_ == 0.0 && half_period_ == 0.0 &&
         std::all_of(pending_.begin(), pending_.end(), [](double p) { return p == 0.0; });
}

void SquareWave::step(std::size_t sample, double early, double size) {
  level_ += size;
  shape_.add_residual(early, size, pending_, next_ + sample);
}

}  // namespace breltomi::platform
