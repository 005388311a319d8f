#include "platform/band_limited_step.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace breltomi::platform {
namespace {

// Cut-off as a fraction of the sample rate, and the window's shape: a
// narrower cut-off or a larger beta gives a wider band of partial loss for
// a deeper stop band.
constexpr double cutoff = 0.41;
constexpr double beta = 9.0;

// The modified Bessel function of the first kind of order 0, by its power
// series, which converges fast for the window's arguments (0 to beta): six
// times faster here than std::cyl_bessel_i, and the table is made while the
// first note waits.
double bessel_i0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; term > 1e-17 * sum; ++k) {
    const double q = x / (2.0 * k);
    term *= q * q;
    sum += term;
  }
  return sum;
}

// The filter's impulse response `x` samples from its centre, unscaled.
double impulse(double x) {
  constexpr double half_width = BandLimitedStep::delay;
  const double r = x / half_width;
  const double window = bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r)));
  const double a = 2.0 * std::numbers::pi * cutoff * x;
  return (a == 0.0 ? 1.0 : std::sin(a) / a) * window;
}

}  // namespace

const BandLimitedStep& BandLimitedStep::get() {
  static const BandLimitedStep step;
  return step;
}

BandLimitedStep::BandLimitedStep() {
  // Point g of the table lies g / fractions samples after the step begins,
  // `width` samples before it ends. The step there is the running integral
  // of the impulse response, by Simpson's rule on each interval, up to the
  // centre; beyond it the mirror image, the response being even.
  constexpr std::size_t centre = delay * fractions;
  constexpr std::size_t end = width * fractions;
  constexpr double dx = 1.0 / fractions;
  std::vector<double> integral(centre + 1, 0.0);
  double left = impulse(-static_cast<double>(delay));
  for (std::size_t g = 0; g < centre; ++g) {
    const double x = static_cast<double>(g) * dx - static_cast<double>(delay);
    const double right = impulse(x + dx);
    integral[g + 1] = integral[g] + dx / 6.0 * (left + 4.0 * impulse(x + dx / 2.0) + right);
    left = right;
  }
  // Point g is sample k = g / fractions of a step g % fractions early; the
  // last row, a whole sample early, is the first row one sample on.
  const auto put = [this](std::size_t g, double step) {
    const auto residual = static_cast<float>(step - 1.0);
    if (g / fractions < width) rows_[g % fractions][g / fractions] = residual;
    if (g % fractions == 0 && g >= fractions) rows_[fractions][g / fractions - 1] = residual;
  };
  for (std::size_t g = 0; g <= centre; ++g) {
    const double step = integral[g] / (2.0 * integral[centre]);
    put(g, step);
    put(end - g, 1.0 - step);
  }
}

void BandLimitedStep::add_residual(double early, double size, std::array<double, width>& ring,
                                   std::size_t first) const {
  const double position = std::clamp(early, 0.0, 1.0) * fractions;
  const std::size_t j = std::min(static_cast<std::size_t>(position), fractions - 1);
  const double f = position - static_cast<double>(j);
  const std::array<float, width>& a = rows_[j];
  const std::array<float, width>& b = rows_[j + 1];
  for (std::size_t k = 0; k < width; ++k) {
    ring[(first + k) % width] += size * (a[k] + f * (b[k] - a[k]));
  }
}

}  // namespace breltomi::platform
