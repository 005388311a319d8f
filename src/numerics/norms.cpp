#include "numerics/norms.h"

namespace breltomi::numerics {

// Placeholder until the phase lands.
void compute_norms_and_inverse(RunState&) {}

}  // namespace breltomi::numerics
