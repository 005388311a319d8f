#pragma once

#include "core/run_state.h"

namespace breltomi::console {
struct Console;
}

namespace breltomi::numerics {

// For each eigenvalue in turn, inverts input_matrix - eigenvalue I with the
// augmentation 0.3333333432674408 at (3,3); that constant times the third
// column of the inverse is the eigenvector scaled to a third entry near 1.
// Prints the three eigenvectors as the columns of a matrix.
void compute_eigenvectors(console::Console& console, RunState& state);

}  // namespace breltomi::numerics
