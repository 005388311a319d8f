#pragma once

#include "core/run_state.h"

namespace breltomi::console {
struct Console;
}

namespace breltomi::numerics {

// Finds the eigenvalues of input_matrix by a shifted orthogonalisation
// iteration of at most 99 passes on work_matrix, tidies them and prints
// "EIGENVALUES ARE" and the three values.
void compute_eigenvalues(console::Console& console, RunState& state);

// Makes eigenvalues that round to the same integer equal (their mean, in the
// last two places) and prints the heading and the three values.
void tidy_eigenvalues(console::Console& console, RunState& state);

}  // namespace breltomi::numerics
