#pragma once

#include "app/run_state.h"

namespace breltomi::numerics {

void compute_norms_and_inverse(RunState& state);

}  // namespace breltomi::numerics
