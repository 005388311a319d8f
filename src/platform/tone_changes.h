#pragma once
// The pitch changes on their way from the tick to the audio thread: a
// lock-free ring with one producer (the tick, or the program's thread while
// the tick is held off) and one consumer (the audio thread), and a counter the
// audio thread sleeps on, without a timeout while idle, with one while it
// plays.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace breltomi::platform {

// The clock of the audio thread's waits: the steady clock. A change's moment
// is on the sound clock (sound_clock.h), the steady clock less the time the
// sound has lost, carried in the same type.
using AudioClock = std::chrono::steady_clock;

struct ToneChange {
  AudioClock::time_point at;
  // When the next change is due (time_point::max(): not known).
  AudioClock::time_point until = AudioClock::time_point::max();
  std::uint16_t divisor = 0;  // 0: speaker off
};

class ToneChanges {
 public:
  // Never waits, allocates or locks. A change that finds the ring full is
  // dropped: the audio thread has fallen a whole ring behind.
  void push(ToneChange change) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == ring_size) return;
    ring_[head % ring_size] = change;
    head_.store(head + 1, std::memory_order_release);
    notify();
  }

  bool pending() const {
    return tail_.load(std::memory_order_relaxed) != head_.load(std::memory_order_acquire);
  }
  // The oldest change; only while one is pending.
  const ToneChange& front() const {
    return ring_[tail_.load(std::memory_order_relaxed) % ring_size];
  }
  void pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  // Asks the consumer to finish; wakes it when it sleeps.
  void quit() {
    quit_.store(true, std::memory_order_release);
    notify();
  }
  bool quitting() const { return quit_.load(std::memory_order_acquire); }

  // Sleeps until a change is pending (true) or quit is asked (false).
  bool wait() const {
    for (;;) {
      const std::uint32_t seen = wake_.load(std::memory_order_acquire);
      if (quitting()) return false;
      if (pending()) return true;
      sleep(seen, nullptr);
    }
  }

  // For a consumer that sleeps with a timeout: what it has noticed so far,
  // taken before it looks at what is pending...
  std::uint32_t noticed() const { return wake_.load(std::memory_order_acquire); }
  // ...and the sleep until something is pushed or quit is asked after that,
  // or until `deadline`, whichever comes first.
  void sleep_until(std::uint32_t noticed, AudioClock::time_point deadline) const {
    if (wake_.load(std::memory_order_acquire) == noticed) sleep(noticed, &deadline);
  }

 private:
  // On the counter's futex: a sleep with a deadline is not something the
  // standard atomic wait offers, and both sleeps must meet the one wake.
  void notify();
  void sleep(std::uint32_t seen, const AudioClock::time_point* deadline) const;

  static constexpr std::size_t ring_size = 1024;
  std::array<ToneChange, ring_size> ring_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
  // Counts the changes and the request to quit.
  std::atomic<std::uint32_t> wake_{0};
  std::atomic<bool> quit_{false};
};

}  // namespace breltomi::platform
