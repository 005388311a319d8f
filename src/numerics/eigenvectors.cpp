#include "numerics/eigenvectors.h"

namespace breltomi::numerics {

// Placeholder until the phase lands.
void compute_eigenvectors(RunState&) {}

}  // namespace breltomi::numerics
