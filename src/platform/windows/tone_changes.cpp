#include "platform/tone_changes.h"

#include <windows.h>

namespace breltomi::platform {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

// The counter's address is waited on as the futex is on Linux.
void ToneChanges::notify() {
  wake_.fetch_add(1, std::memory_order_release);
  ::WakeByAddressSingle(&wake_);
}

void ToneChanges::sleep(std::uint32_t seen, const AudioClock::time_point* deadline) const {
  DWORD wait_ms = INFINITE;
  if (deadline != nullptr) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - AudioClock::now()).count();
    wait_ms = left <= 0 ? 0 : static_cast<DWORD>(left);
  }
  // Returns at once when the counter has moved on from `seen`; a spurious
  // wake-up is the caller's loop to go round again.
  ::WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&wake_), &seen, sizeof seen, wait_ms);
}

}  // namespace breltomi::platform
