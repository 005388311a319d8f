/*
 * Measures the eigenvectors and the inverse of a matrix built from them, printing as it goes. It
 * takes eigenvector_entries as compute_eigenvectors left them, reloads inversion_matrix and runs
 * cofactor_inverse again, which replaces the last inverse made for an eigenvector. The third row
 * of the result goes through digit_value to the binary printers, and the nine quotients give the
 * second norm.
 */
#include "numerics/norms.h"

#include "console/print.h"
#include "numerics/arithmetic.h"
#include "numerics/binary_digits.h"
#include "numerics/cofactor_inverse.h"

namespace breltomi::numerics {

using console::PrintSep;
using console::PrintTarget;
using text::Precision;

namespace {

constexpr double scale = 10.0;
// The single nearest -9E-06, held as a double: the digit values are whole, so
// this only separates 0 and above from -1 and below.
constexpr double nonnegative_threshold = static_cast<double>(-9.0E-06f);
// The single nearest 1.81, held as a double.
constexpr double second_divisor = 1.809999942779541;
static_assert(second_divisor == static_cast<double>(1.81f));

void print_double(console::Console& c, double value, PrintSep sep) {
  console::print_number(c, PrintTarget::screen, value, Precision::double_, sep);
}

}  // namespace

void compute_norms_and_inverse(console::Console& c, RunState& s) {
  const auto E = extended(s.eigenvector_entries);
  const auto Q = extended(s.inverse_transverse);
  Matrix3& m = s.inversion_matrix;

  console::print_text(c, PrintTarget::screen, "FROBENIUS NORM OF EIGENVECTORS",
                      PrintSep::end_of_line);
  // The sum is rounded to double after every term.
  s.eigenvector_square_sum = 0.0;
  // The counter is the shared work_single, which stands at 10 after the loop. Nine entries of 1
  // would give the sum 9 and the printed norm 3.
  for (s.work_single = 1.0f; compare_reals(s.work_single, 9.0f) <= 0;
       s.work_single = store_single(X(s.work_single) + 1.0f)) {
    s.eigenvector_square_sum =
        store_double(power(E(round_to_int16(s.work_single)), 2.0) + s.eigenvector_square_sum);
  }
  print_double(c, store_double(power(X(s.eigenvector_square_sum), 0.5)), PrintSep::end_of_line);

  m(1, 1) = store_double(E(1));
  m(1, 2) = store_double(E(2));
  m(1, 3) = store_double(E(3));
  m(2, 1) = store_double(E(4));
  m(2, 2) = store_double(E(5));
  m(2, 3) = store_double(E(6));
  m(3, 1) = store_double(E(7));
  m(3, 2) = store_double(E(8));
  // When the last two eigenvalues were made equal, rows 2 and 3 hold the same eigenvector and the
  // matrix without this 1 has determinant zero. With it the determinant is E(1) * E(5) - E(2) *
  // E(4).
  m(3, 3) = store_double(E(9) + 1.0);
  cofactor_inverse(s);

  print_double(c, s.inverse_transverse(3, 1), PrintSep::semicolon);
  print_double(c, s.inverse_transverse(3, 2), PrintSep::semicolon);
  print_double(c, s.inverse_transverse(3, 3), PrintSep::end_of_line);

  for (int j = 1; j <= 3; ++j) {
    // An entry of 0.52 gives 5 and one of -0.52 gives -5; ten times the entry has to fit in 16
    // bits.
    s.digit_value = round_to_int16(Q(3, j) * scale);
    if (compare_reals(s.digit_value, nonnegative_threshold) > 0) print_binary_nonnegative(c, s);
    // Has to follow the nonnegative test: print_binary_negative turns -5 into 5, which would pass
    // that test and be printed a second time.
    if (compare_reals(s.digit_value, 0.0) < 0) print_binary_negative(c, s);
  }

  // Here the sum stays in extended precision to the root.
  s.inverse_norm =
      store_double(power((((((((power(Q(1, 1), 2.0) + power(Q(1, 2), 2.0)) + power(Q(1, 3), 2.0)) +
                              power(Q(2, 1), 2.0)) +
                             power(Q(2, 2), 2.0)) +
                            power(Q(2, 3), 2.0)) +
                           power(Q(3, 1), 2.0)) +
                          power(Q(3, 2), 2.0)) +
                             power(Q(3, 3), 2.0),
                         0.5));
  console::print_text(c, PrintTarget::screen,
                      "FROBENIUS NORM OF INVERSE TRANSVERSE EIGENVECTORS +1 TO 3,3 & /4.5 &/1.81",
                      PrintSep::end_of_line);
  print_double(c, s.inverse_norm, PrintSep::comma);
  // The stored norm is divided in extended precision and the quotient rounded once: a norm of 9
  // prints 9, 2 and about 4.97.
  print_double(c, store_double(X(s.inverse_norm) / 4.5), PrintSep::comma);
  print_double(c, store_double(X(s.inverse_norm) / second_divisor), PrintSep::end_of_line);
}

}  // namespace breltomi::numerics
