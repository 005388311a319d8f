#pragma once

#include "core/run_state.h"

namespace breltomi::numerics {

// Inverts inversion_matrix by cofactors: the determinant by first-row
// expansion (determinant_terms, determinant), the signed cofactors
// (cofactor_matrix) and their quotients by the determinant
// (inverse_transverse, the transpose of the inverse). A zero determinant ends
// the run at the first quotient.
void cofactor_inverse(RunState& state);

}  // namespace breltomi::numerics
