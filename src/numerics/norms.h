#pragma once

#include "core/run_state.h"

namespace breltomi::console {
struct Console;
}

namespace breltomi::numerics {

// Prints the Frobenius norm of the eigenvector matrix; inverts the matrix whose
// rows are the eigenvectors, with 1 added at (3,3), and prints the third row of
// the result with the binary pattern of each entry scaled by 10; prints the
// Frobenius norm of that inverse and the norm divided by 4.5 and by 1.81.
void compute_norms_and_inverse(console::Console& console, RunState& state);

}  // namespace breltomi::numerics
