#include "platform/standard_streams.h"

namespace breltomi::platform {

// In a page the program opens no descriptors of its own beside its terminal,
// which is the page's: there is nothing to claim.
StandardStreams claim_standard_streams() noexcept {
  return {};
}

}  // namespace breltomi::platform
