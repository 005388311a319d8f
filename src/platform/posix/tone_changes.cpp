#include "platform/tone_changes.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace breltomi::platform {
namespace {

// The futex waits on the atomic's own word. ARMv5 (Debian's armel) has no
// atomic instructions: GCC calls libgcc's routines, lock-free through the Linux
// kernel's helpers, which it cannot promise at compile time.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
#if !(defined(__arm__) && defined(__linux__) && __ARM_ARCH < 6)
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
#endif

// The steady clock is CLOCK_MONOTONIC, the futex's own clock for an absolute
// deadline.
timespec monotonic(AudioClock::time_point at) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
  const std::int64_t count = ns.count() < 0 ? 0 : ns.count();
  return {static_cast<time_t>(count / 1'000'000'000), static_cast<long>(count % 1'000'000'000)};
}

}  // namespace

void ToneChanges::notify() {
  wake_.fetch_add(1, std::memory_order_release);
  ::syscall(SYS_futex, &wake_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void ToneChanges::sleep(std::uint32_t seen, const AudioClock::time_point* deadline) const {
  timespec until{};
  if (deadline != nullptr) until = monotonic(*deadline);
  // Returns at once when the counter has moved on from `seen`; a signal or a
  // spurious wake-up is the caller's loop to go round again.
  ::syscall(SYS_futex, &wake_, FUTEX_WAIT_BITSET_PRIVATE, seen,
            deadline != nullptr ? &until : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
}

}  // namespace breltomi::platform
