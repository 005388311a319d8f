#include "platform/tone_changes.h"

#include <windows.h>

#include <array>

#include "platform/windows/change_watch.h"

namespace breltomi::platform {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

namespace {

// The changes watched, one a slot, and each slot's event, made by the first
// watch that takes the slot. Both start empty before any code runs, so a
// push reads them without a lock.
constexpr std::size_t watch_slots = 4;
std::array<std::atomic<const ToneChanges*>, watch_slots> watched{};
std::array<std::atomic<HANDLE>, watch_slots> watch_events{};

}  // namespace

// The counter's address is waited on as the futex is on Linux, and a watch's
// event is set. The fences pair with the watch's: a push either finds the
// watch, or the watch finds the push counted.
void ToneChanges::notify() {
  wake_.fetch_add(1, std::memory_order_release);
  ::WakeByAddressSingle(&wake_);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (std::size_t i = 0; i < watch_slots; ++i) {
    if (watched[i].load(std::memory_order_acquire) != this) continue;
    if (HANDLE event = watch_events[i].load(std::memory_order_acquire)) ::SetEvent(event);
  }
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

// The event is there before the slot names the changes, so a push that finds
// the slot finds it too.
ChangeWatch::ChangeWatch(const ToneChanges& changes) {
  for (std::size_t i = 0; i < watch_slots; ++i) {
    const ToneChanges* free = nullptr;
    if (watched[i].load(std::memory_order_relaxed) != nullptr) continue;
    HANDLE event = watch_events[i].load(std::memory_order_acquire);
    if (event == nullptr) {
      HANDLE made = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (made == nullptr) return;
      // Another watch may have made the slot's event meanwhile.
      if (!watch_events[i].compare_exchange_strong(event, made, std::memory_order_acq_rel)) {
        ::CloseHandle(made);
      } else {
        event = made;
      }
    }
    if (!watched[i].compare_exchange_strong(free, &changes, std::memory_order_release,
                                            std::memory_order_relaxed)) {
      continue;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    slot_ = static_cast<int>(i);
    event_ = event;
    return;
  }
}

// What a push set while watched is of no use to the next watch.
ChangeWatch::~ChangeWatch() {
  if (slot_ < 0) return;
  watched[static_cast<std::size_t>(slot_)].store(nullptr, std::memory_order_release);
  ::ResetEvent(event_);
}

}  // namespace breltomi::platform
