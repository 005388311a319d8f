#pragma once

#include "app/run_state.h"

namespace breltomi::numerics {

void compute_eigenvalues(RunState& state);

}  // namespace breltomi::numerics
