#include "platform/tone_changes.h"

#include <emscripten/threading.h>

#include <cmath>

namespace breltomi::platform {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

void ToneChanges::notify() {
  wake_.fetch_add(1, std::memory_order_release);
  emscripten_futex_wake(&wake_, 1);
}

// Atomics.wait on the counter, in a Web Worker: the thread sleeps until it
// is woken or the deadline passes, and takes no processor meanwhile.
void ToneChanges::sleep(std::uint32_t seen, const AudioClock::time_point* deadline) const {
  double wait_ms = INFINITY;
  if (deadline != nullptr) {
    const auto left = *deadline - AudioClock::now();
    if (left <= AudioClock::duration::zero()) return;
    wait_ms = std::chrono::duration<double, std::milli>(left).count();
  }
  // Returns at once when the counter has moved on from `seen`; a spurious
  // wake-up is the caller's loop to go round again.
  emscripten_futex_wait(const_cast<std::atomic<std::uint32_t>*>(&wake_), seen, wait_ms);
}

}  // namespace breltomi::platform
