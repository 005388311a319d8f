#include "numerics/eigenvalues.h"

namespace breltomi::numerics {

// Placeholder until the phase lands.
void compute_eigenvalues(RunState&) {}

}  // namespace breltomi::numerics
