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

// The filter's impulse response at the points x = -delay + k * step, k from
// 0 to `2 * delay / step`, unscaled. The sines of the sinc come from a phasor
// turned by one step at a time out of x = 0, where it is exact; after the few
// thousand turns its error is under 1e-12, far below what the table keeps. So
// the table needs no maths library, which would otherwise be loaded before the
// program's first prompt for this alone.
std::vector<double> impulse_points(double step) {
  constexpr double half_width = BandLimitedStep::delay;
  const auto last = static_cast<std::size_t>(2.0 * half_width / step + 0.5);
  const std::size_t centre = last / 2;
  // The angle of one step, and its cosine and sine by their series, which
  // for an angle this small end well below a double's precision.
  const double angle = 2.0 * std::numbers::pi * cutoff * step;
  const double a2 = angle * angle;
  const double turn_cos = 1.0 - a2 / 2.0 * (1.0 - a2 / 12.0 * (1.0 - a2 / 30.0));
  const double turn_sin = angle * (1.0 - a2 / 6.0 * (1.0 - a2 / 20.0 * (1.0 - a2 / 42.0)));
  std::vector<double> points(last + 1);
  // The cosine and sine of k steps' angle.
  double cos_k = 1.0;
  double sin_k = 0.0;
  for (std::size_t k = 0; k <= centre; ++k) {
    const double x = static_cast<double>(k) * step;
    const double r = x / half_width;
    const double window = bessel_i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r)));
    const double sinc = k == 0 ? 1.0 : sin_k / (static_cast<double>(k) * angle);
    // The response is even.
    points[centre - k] = points[centre + k] = sinc * window;
    const double next_cos = cos_k * turn_cos - sin_k * turn_sin;
    sin_k = sin_k * turn_cos + cos_k * turn_sin;
    cos_k = next_cos;
  }
  return points;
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
  const std::vector<double> f = impulse_points(dx / 2.0);
  std::vector<double> integral(centre + 1, 0.0);
  for (std::size_t g = 0; g < centre; ++g) {
    integral[g + 1] = integral[g] + dx / 6.0 * (f[2 * g] + 4.0 * f[2 * g + 1] + f[2 * g + 2]);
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
