/*
 * Iterates on a copy of the input matrix: a pass subtracts the shift W(3,3), factors the result
 * into columns B and a triangular R, and multiplies them back in the order R B with the shift
 * restored. The diagonal of the product supplies the eigenvalue estimates. compute_eigenvalues
 * repeats run_pass until the count or a vanished column stops it, then tidy_eigenvalues orders and
 * prints the estimates. Matrices, shift and counters live in RunState, where compute_eigenvectors
 * picks up eigenvector_pass and the eigenvalues.
 */
#include "numerics/eigenvalues.h"

#include <utility>

#include "console/print.h"
#include "core/source_location.h"
#include "numerics/arithmetic.h"

namespace breltomi::numerics {

using console::PrintSep;
using console::PrintTarget;
using text::Precision;

namespace {

constexpr double pass_limit = 99.0;
// Put in iteration_count to stop early: compute_eigenvalues still adds 1, and 101 is not below
// pass_limit.
constexpr double vanished = 100.0;
// The double nearest 5E-16: a third column shorter than this has vanished.
constexpr double vanishing_threshold = 5E-16;

// Turns the columns of B = W - sI into unit columns one after the other,
// collecting the triangular factor R, and, unless the third column vanishes,
// forms W = R B + sI. The coefficient R(1,3) takes B(1,1) in all three
// products; the number of passes and the printed values depend on it.
void run_pass(RunState& s) {
  Matrix3& w = s.work_matrix;
  Matrix3& b = s.shifted_matrix;
  TriangularFactor& r = s.triangular_factor;
  const auto W = extended(w);
  const auto B = extended(b);

  s.shift = store_double(W(3, 3));
  b = w;
  b(1, 1) = store_double(W(1, 1) - s.shift);
  b(2, 2) = store_double(W(2, 2) - s.shift);
  b(3, 3) = store_double(W(3, 3) - s.shift);

  r.r11 =
      store_double(power((power(B(1, 1), 2.0) + power(B(2, 1), 2.0)) + power(B(3, 1), 2.0), 0.5));
  b(1, 1) = store_double(B(1, 1) / r.r11);
  b(2, 1) = store_double(B(2, 1) / r.r11);
  b(3, 1) = store_double(B(3, 1) / r.r11);

  // Column 1 has unit length by now, so r12 is the extent of column 2 along it. It must be taken
  // before the subtraction below: with columns (0.6, 0.8, 0) and (1, 2, 0), r12 is 2.2, column 2
  // becomes (-0.32, 0.24, 0) and r22 is 0.4.
  r.r12 = store_double(((B(1, 1) * B(1, 2)) + (B(2, 1) * B(2, 2))) + (B(3, 1) * B(3, 2)));
  r.r13 = store_double(((B(1, 1) * B(1, 3)) + (B(1, 1) * B(2, 3))) + (B(1, 1) * B(3, 3)));
  b(1, 2) = store_double(B(1, 2) - (B(1, 1) * r.r12));
  b(2, 2) = store_double(B(2, 2) - (B(2, 1) * r.r12));
  b(3, 2) = store_double(B(3, 2) - (B(3, 1) * r.r12));
  b(1, 3) = store_double(B(1, 3) - (B(1, 1) * r.r13));
  b(2, 3) = store_double(B(2, 3) - (B(2, 1) * r.r13));
  b(3, 3) = store_double(B(3, 3) - (B(3, 1) * r.r13));

  r.r22 =
      store_double(power((power(B(1, 2), 2.0) + power(B(2, 2), 2.0)) + power(B(3, 2), 2.0), 0.5));
  b(1, 2) = store_double(B(1, 2) / r.r22);
  b(2, 2) = store_double(B(2, 2) / r.r22);
  b(3, 2) = store_double(B(3, 2) / r.r22);

  r.r23 = store_double(((B(1, 2) * B(1, 3)) + (B(2, 2) * B(2, 3))) + (B(3, 2) * B(3, 3)));
  b(1, 3) = store_double(B(1, 3) - (B(1, 2) * r.r23));
  b(2, 3) = store_double(B(2, 3) - (B(2, 2) * r.r23));
  b(3, 3) = store_double(B(3, 3) - (B(3, 2) * r.r23));

  r.r33 =
      store_double(power((power(B(1, 3), 2.0) + power(B(2, 3), 2.0)) + power(B(3, 3), 2.0), 0.5));
  // Tested before the division by r33. On this exit work_matrix and the three eigenvalues keep
  // what they held before the pass.
  if (compare_reals(abs(X(r.r33)), vanishing_threshold) < 0) {
    s.iteration_count = vanished;
    return;
  }
  b(1, 3) = store_double(B(1, 3) / r.r33);
  b(2, 3) = store_double(B(2, 3) / r.r33);
  b(3, 3) = store_double(B(3, 3) / r.r33);

  // The diagonal gets the shift back and goes to work_matrix and the eigenvalue fields together. R
  // has nothing below its diagonal, so row 2 needs two products and row 3 only one.
  s.eigenvalue_1 = w(1, 1) =
      store_double((((r.r11 * B(1, 1)) + (r.r12 * B(2, 1))) + (r.r13 * B(3, 1))) + s.shift);
  w(1, 2) = store_double(((r.r11 * B(1, 2)) + (r.r12 * B(2, 2))) + (r.r13 * B(3, 2)));
  w(1, 3) = store_double(((r.r11 * B(1, 3)) + (r.r12 * B(2, 3))) + (r.r13 * B(3, 3)));
  w(2, 1) = store_double((r.r22 * B(2, 1)) + (r.r23 * B(3, 1)));
  s.eigenvalue_2 = w(2, 2) = store_double(((r.r22 * B(2, 2)) + (r.r23 * B(3, 2))) + s.shift);
  w(2, 3) = store_double((r.r22 * B(2, 3)) + (r.r23 * B(3, 3)));
  w(3, 1) = store_double(r.r33 * B(3, 1));
  w(3, 2) = store_double(r.r33 * B(3, 2));
  s.eigenvalue_3 = w(3, 3) = store_double((r.r33 * B(3, 3)) + s.shift);
}

// Rounds a, then b, and compares the two integers.
bool round_alike(double a, double b, SourceLocation where = SourceLocation::current()) {
  // Closeness alone does not decide: 1.6 and 2.4 both round to 2, while 2.4 and 2.6 give 2 and 3.
  const std::int16_t first = round_to_int16(a, where);
  return first == round_to_int16(b, where);
}

}  // namespace

void compute_eigenvalues(console::Console& c, RunState& s) {
  s.work_matrix = s.input_matrix;
  s.iteration_count = 0.0;
  // compute_eigenvectors counts on from this zero and does not reset it.
  s.eigenvector_pass = 0.0;
  do {
    run_pass(s);
    s.iteration_count = store_double(X(s.iteration_count) + 1.0);
  } while (compare_reals(s.iteration_count, pass_limit) < 0);
  tidy_eigenvalues(c, s);
}

void tidy_eigenvalues(console::Console& c, RunState& s) {
  // Moves a matching pair into places 2 and 3: 5, 2, 5 becomes 2, 5, 5 here, and 5, 5, 2 becomes
  // 2, 5, 5 on the next line.
  if (round_alike(s.eigenvalue_1, s.eigenvalue_3)) std::swap(s.eigenvalue_1, s.eigenvalue_2);
  if (round_alike(s.eigenvalue_1, s.eigenvalue_2)) std::swap(s.eigenvalue_1, s.eigenvalue_3);
  console::print_text(c, PrintTarget::screen, "EIGENVALUES ARE", PrintSep::end_of_line);
  if (round_alike(s.eigenvalue_2, s.eigenvalue_3)) {
    s.eigenvalue_2 = store_double((X(s.eigenvalue_2) + s.eigenvalue_3) / 2.0);
  }
  // The mean lies between two values that rounded alike, so it rounds like them and this test
  // holds again: 4.8 and 5.2 both end as 5.
  if (round_alike(s.eigenvalue_2, s.eigenvalue_3)) s.eigenvalue_3 = s.eigenvalue_2;
  console::print_number(c, PrintTarget::screen, s.eigenvalue_1, Precision::double_,
                        PrintSep::comma);
  console::print_number(c, PrintTarget::screen, s.eigenvalue_2, Precision::double_,
                        PrintSep::comma);
  console::print_number(c, PrintTarget::screen, s.eigenvalue_3, Precision::double_,
                        PrintSep::end_of_line);
}

}  // namespace breltomi::numerics
