/*
 * Evaluates the 3 by 3 cofactor formula in extended precision and rounds to double at each store.
 * The caller fills inversion_matrix first; the determinant is summed from its stored terms, and
 * the cofactors are then divided by it without swapping row and column. A caller that wants the
 * third column of the inverse therefore reads the third row of inverse_transverse.
 */
#include "numerics/cofactor_inverse.h"

#include "numerics/arithmetic.h"

namespace breltomi::numerics {

void cofactor_inverse(RunState& s) {
  // T and C are taken before their arrays are filled and read afterwards, so they must see the
  // current contents: T(1) below is term(1) already rounded to double.
  const auto M = extended(s.inversion_matrix);
  const auto T = extended(s.determinant_terms);
  const auto C = extended(s.cofactor_matrix);
  RealArray<3>& term = s.determinant_terms;
  Matrix3& cofactor = s.cofactor_matrix;
  Matrix3& quotient = s.inverse_transverse;

  term(1) = store_double(((M(2, 2) * M(3, 3)) - (M(2, 3) * M(3, 2))) * M(1, 1));
  // The minor takes its minus sign before the factor from row 1. For rows (2, 0, 1), (1, 3, 0),
  // (0, 1, 4) the terms are 24, 0 and 1, so the determinant is 25.
  term(2) = store_double((((M(2, 1) * M(3, 3)) - (M(2, 3) * M(3, 1))) * -1.0) * M(1, 2));
  term(3) = store_double(((M(2, 1) * M(3, 2)) - (M(2, 2) * M(3, 1))) * M(1, 3));
  s.determinant = store_double((T(1) + T(2)) + T(3));

  // The sign power(-1, i + j) comes first, then the difference of products.
  cofactor(1, 1) = store_double(power(-1.0f, 2.0f) * ((M(2, 2) * M(3, 3)) - (M(2, 3) * M(3, 2))));
  cofactor(1, 2) = store_double(power(-1.0f, 3.0f) * ((M(2, 1) * M(3, 3)) - (M(2, 3) * M(3, 1))));
  cofactor(1, 3) = store_double(power(-1.0f, 4.0f) * ((M(2, 1) * M(3, 2)) - (M(2, 2) * M(3, 1))));
  cofactor(2, 1) = store_double(power(-1.0f, 3.0f) * ((M(1, 2) * M(3, 3)) - (M(1, 3) * M(3, 2))));
  cofactor(2, 2) = store_double(power(-1.0f, 4.0f) * ((M(1, 1) * M(3, 3)) - (M(1, 3) * M(3, 1))));
  cofactor(2, 3) = store_double(power(-1.0f, 5.0f) * ((M(1, 1) * M(3, 2)) - (M(1, 2) * M(3, 1))));
  cofactor(3, 1) = store_double(power(-1.0f, 4.0f) * ((M(1, 2) * M(2, 3)) - (M(1, 3) * M(2, 2))));
  cofactor(3, 2) = store_double(power(-1.0f, 5.0f) * ((M(1, 1) * M(2, 3)) - (M(1, 3) * M(2, 1))));
  cofactor(3, 3) = store_double(power(-1.0f, 6.0f) * ((M(1, 1) * M(2, 2)) - (M(1, 2) * M(2, 1))));

  // For that matrix C(2,1) is 1, so quotient(2,1) is 1 / 25 = 0.04, which is element (1,2) of the
  // inverse.
  quotient(1, 1) = store_double(C(1, 1) / s.determinant);
  quotient(1, 2) = store_double(C(1, 2) / s.determinant);
  quotient(1, 3) = store_double(C(1, 3) / s.determinant);
  quotient(2, 1) = store_double(C(2, 1) / s.determinant);
  quotient(2, 2) = store_double(C(2, 2) / s.determinant);
  quotient(2, 3) = store_double(C(2, 3) / s.determinant);
  quotient(3, 1) = store_double(C(3, 1) / s.determinant);
  quotient(3, 2) = store_double(C(3, 2) / s.determinant);
  quotient(3, 3) = store_double(C(3, 3) / s.determinant);
}

}  // namespace breltomi::numerics
