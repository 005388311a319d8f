#include "support/spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace breltomi::tests {
namespace {

constexpr double beta = 20.0;
constexpr long lobe_bins = 8;

}  // namespace

Purity odd_harmonic_purity(std::span<const std::int16_t> samples, unsigned rate, double hz) {
  const std::size_t n = samples.size();
  std::vector<double> windowed(n);
  double window_energy = 0.0;
  double total = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0;
    const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - r * r))) /
                     std::cyl_bessel_i(0.0, beta);
    windowed[i] = w * samples[i];
    window_energy += w * w;
    total += windowed[i] * windowed[i];
  }
  std::vector<std::complex<double>> turns(n);
  for (std::size_t m = 0; m < n; ++m) {
    turns[m] =
        std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(n));
  }
  // |X_k|^2, and by Parseval the sum over every bin is n times the windowed
  // samples' energy; a bin above 0 and below n / 2 stands for its mirror too.
  const auto bin_energy = [&](std::size_t k) {
    std::complex<double> sum = 0.0;
    std::size_t turn = 0;
    for (std::size_t i = 0; i < n; ++i) {
      sum += windowed[i] * turns[turn];
      turn += k;
      if (turn >= n) turn -= n;
    }
    return 2.0 * std::norm(sum);
  };
  const double bins_per_hz = static_cast<double>(n) / rate;
  double odd = 0.0;
  double fundamental = 0.0;
  for (int h = 1; h * hz < rate / 2.0; h += 2) {
    const long centre = std::lround(h * hz * bins_per_hz);
    double energy = 0.0;
    for (long k = centre - lobe_bins; k <= centre + lobe_bins; ++k) {
      if (k > 0 && k < static_cast<long>(n / 2)) energy += bin_energy(static_cast<std::size_t>(k));
    }
    odd += energy;
    if (h == 1) fundamental = energy;
  }
  total *= static_cast<double>(n);
  // A sinusoid of peak a holds a^2 / 2 of the window's energy, times n.
  return {10.0 * std::log10(std::max(total - odd, 0.0) / fundamental),
          std::sqrt(2.0 * fundamental / (static_cast<double>(n) * window_energy))};
}

}  // namespace breltomi::tests
