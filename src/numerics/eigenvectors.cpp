/*
 * Finds one eigenvector per pass by inverting the input matrix less an eigenvalue, and collects
 * the nine entries before printing. find_eigenvector works on eigenvalue_1, so
 * compute_eigenvectors moves the next eigenvalue into that place between passes. It relies on
 * eigenvector_pass and work_single both being 0 at the start, and it ends with eigenvalue_1
 * overwritten.
 */
#include "numerics/eigenvectors.h"

#include <cassert>

#include "console/print.h"
#include "numerics/arithmetic.h"
#include "numerics/cofactor_inverse.h"

namespace breltomi::numerics {

using console::PrintSep;
using console::PrintTarget;
using text::Precision;

namespace {

// The single nearest one third, held as a double.
constexpr double augmentation = 0.3333333432674408;
// Stops the build if the literal is not exactly that single; the double 1.0 / 3.0 differs from it
// at the eighth digit.
static_assert(augmentation == static_cast<double>(1.0f / 3.0f));

// Inverts A - lambda I, augmented at (3,3), for lambda = eigenvalue_1, and
// keeps the augmentation times the inverse's third column as the next three
// eigenvector entries.
void find_eigenvector(RunState& s) {
  const auto A = extended(s.input_matrix);
  const auto Q = extended(s.inverse_transverse);
  Matrix3& m = s.inversion_matrix;

  m(1, 1) = store_double(A(1, 1) - s.eigenvalue_1);
  m(1, 2) = store_double(A(1, 2));
  m(1, 3) = store_double(A(1, 3));
  m(2, 1) = store_double(A(2, 1));
  m(2, 2) = store_double(A(2, 2) - s.eigenvalue_1);
  m(2, 3) = store_double(A(2, 3));
  m(3, 1) = store_double(A(3, 1));
  m(3, 2) = store_double(A(3, 2));
  // With an exact eigenvalue the plain difference has determinant zero; adding the augmentation c
  // makes it c times cofactor (3,3), so an inverse can exist. Row 3 of the quotients times c is
  // then cofactor (3,j) / cofactor (3,3), which is 1 for j = 3.
  m(3, 3) = store_double(((X(-1.0) * s.eigenvalue_1) + A(3, 3)) + augmentation);
  cofactor_inverse(s);

  for (int j = 1; j <= 3; ++j) {
    // The index runs on across calls: 1 to 3 for the first eigenvector, 4 to 6 for the second, 7
    // to 9 for the third.
    s.work_single = store_single(X(s.work_single) + 1.0f);
    const int index = round_to_int16(s.work_single);
    assert(index >= 1 && index <= 9 && "work_single counts from 0 at the start of the phase");
    s.eigenvector_entries(index) = store_double(Q(3, j) * augmentation);
  }
}

void print_row(console::Console& c, const RealArray<9>& e, int first) {
  // Entries lie vector after vector, so a row steps by 3: row 2 prints entries 2, 5 and 8.
  console::print_number(c, PrintTarget::screen, e(first), Precision::double_, PrintSep::comma);
  console::print_number(c, PrintTarget::screen, e(first + 3), Precision::double_, PrintSep::comma);
  console::print_number(c, PrintTarget::screen, e(first + 6), Precision::double_,
                        PrintSep::end_of_line);
}

}  // namespace

void compute_eigenvectors(console::Console& c, RunState& s) {
  for (;;) {
    find_eigenvector(s);
    s.eigenvector_pass = store_double(X(s.eigenvector_pass) + 1.0);
    // After pass 1 the second eigenvalue moves up, after pass 2 the third; after pass 3 the third
    // is copied once more and the loop ends.
    if (compare_reals(s.eigenvector_pass, 1.5) <= 0) {
      s.eigenvalue_1 = s.eigenvalue_2;
      continue;
    }
    s.eigenvalue_1 = s.eigenvalue_3;
    if (compare_reals(s.eigenvector_pass, 2.5) <= 0) continue;
    break;
  }

  console::print_text(c, PrintTarget::screen, "EIGENVECTORS BY COLUMN AND EIGENVALUE",
                      PrintSep::end_of_line);
  for (int row = 1; row <= 3; ++row) print_row(c, s.eigenvector_entries, row);
}

}  // namespace breltomi::numerics
