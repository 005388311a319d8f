#pragma once
// What a whole run should print for a matrix, worked out in long double with
// Eigen and no code of the program: the eigenvalues after the tidy-up, the
// eigenvectors, the norms, the three inverse entries and their digit lines.

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace breltomi::tests {

using MatrixL = Eigen::Matrix<long double, 3, 3>;
using VectorL = Eigen::Matrix<long double, 3, 1>;

// The single nearest one third, added at (3,3) to make A - lambda I invertible.
inline constexpr long double augmentation = 0.3333333432674408L;

// Nearest integer, ties to even, as the tidy-up and the digit step round.
inline long double nearest_even(long double x) {
  return std::nearbyint(x);  // the default rounding mode is to nearest, ties to even
}

// The true eigenvalues (all real for the matrices used), then tidied: when two
// of them round to the same integer they are printed second and third as
// their mean, the third value first.
inline std::array<long double, 3> tidied_eigenvalues(const MatrixL& a) {
  Eigen::EigenSolver<MatrixL> solver(a, false);
  std::array<long double, 3> v{};
  for (int i = 0; i < 3; ++i) v[static_cast<std::size_t>(i)] = solver.eigenvalues()[i].real();
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = i + 1; j < 3; ++j) {
      if (nearest_even(v[i]) == nearest_even(v[j])) {
        const long double mean = (v[i] + v[j]) / 2;
        return {v[3 - i - j], mean, mean};
      }
    }
  }
  return v;
}

// The eigenvector for lambda as the program forms it: the augmentation times
// the third column of the inverse of A - lambda I augmented at (3,3), which
// for an exact eigenvalue is the eigenvector scaled to a third entry of 1.
inline VectorL augmented_eigenvector(const MatrixL& a, long double lambda) {
  MatrixL m = a - lambda * MatrixL::Identity();
  m(2, 2) += augmentation;
  return m.fullPivLu().solve(VectorL(0, 0, augmentation));
}

inline long double frobenius(const MatrixL& m) {
  return std::sqrt(m.array().square().sum());
}

// The inverse of the eigenvector matrix with 1 added at (3,3).
inline MatrixL inverse_of_augmented(MatrixL vectors) {
  vectors(2, 2) += 1;
  return vectors.fullPivLu().inverse();
}

// The digit line of a whole number from -64 to 255: its binary digits read as
// a decimal number, or for a negative one the 16-digit two's complement.
inline std::string digit_line(int value) {
  std::string digits;
  if (value < 0) {
    const unsigned bits = static_cast<unsigned>(value) & 0xFFFFu;
    for (int bit = 15; bit >= 0; --bit) digits += ((bits >> bit) & 1u) ? '1' : '0';
    return digits;
  }
  for (int v = value; v > 0; v /= 2) digits.insert(digits.begin(), static_cast<char>('0' + v % 2));
  return " " + (digits.empty() ? std::string("0") : digits) + " ";
}

// How far `printed` lies from `reference`, in units of the 16th significant
// digit of `scale`.
inline long double units_off(long double printed, long double reference, long double scale) {
  const long double unit = std::pow(10.0L, std::floor(std::log10(std::fabs(scale))) - 15);
  return std::fabs(printed - reference) / unit;
}

}  // namespace breltomi::tests
