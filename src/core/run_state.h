#pragma once
// The one record of every program variable, alive for the whole run. Every
// field starts at zero. Reals are double or single exactly as the program
// declares them: the printed digits depend on where values are rounded.

#include <array>
#include <string>

namespace breltomi {

// Nine doubles indexed (row, column) from 1 to 3.
struct Matrix3 {
  std::array<double, 9> cells{};
  double& operator()(int row, int column) { return cells[(row - 1) * 3 + (column - 1)]; }
  double operator()(int row, int column) const { return cells[(row - 1) * 3 + (column - 1)]; }
};

// The six entries of the upper triangular factor of one pass.
struct TriangularFactor {
  double r11 = 0, r12 = 0, r13 = 0, r22 = 0, r23 = 0, r33 = 0;
};

// Reals indexed from 1, as the program indexes them.
template <int N>
struct RealArray {
  std::array<double, N> cells{};
  double& operator()(int index) { return cells[index - 1]; }
  double operator()(int index) const { return cells[index - 1]; }
};

struct RunState {
  Matrix3 input_matrix;
  float delay_count_1 = 0;
  float delay_count_2 = 0;

  // Eigenvalue iteration.
  Matrix3 work_matrix;
  double iteration_count = 0;
  double shift = 0;
  Matrix3 shifted_matrix;
  TriangularFactor triangular_factor;
  double eigenvalue_1 = 0;
  double eigenvalue_2 = 0;
  double eigenvalue_3 = 0;

  // Eigenvectors and the cofactor inversion.
  double eigenvector_pass = 0;
  float work_single = 0;
  Matrix3 inversion_matrix;
  RealArray<3> determinant_terms;
  double determinant = 0;
  Matrix3 cofactor_matrix;
  Matrix3 inverse_transverse;
  RealArray<9> eigenvector_entries;

  // Norms.
  double eigenvector_square_sum = 0;
  double inverse_norm = 0;

  // Binary digit patterns.
  double digit_value = 0;
  float complement_phase = 0;
  double digit_rest = 0;
  double digit_taken = 0;
  double bit_position = 0;
  double digit_place = 0;
  double bit_weight = 0;
  double power_ceiling = 0;
  double digit_target = 0;
  double complement_digits = 0;
  std::string complement_text;
};

}  // namespace breltomi
