#pragma once

#include "app/run_state.h"

namespace breltomi::numerics {

void compute_eigenvectors(RunState& state);

}  // namespace breltomi::numerics
