#pragma once
// What the audio thread tells about itself, for tests and benchmarks that
// need to know when its stream is open, whether it runs, and how late its
// sound comes. The program itself gives the tone generator none.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace breltomi::platform {

class AudioToneMonitor {
 public:
  // Waits until the audio thread's first try to open a stream is over;
  // whether it opened one.
  bool wait_until_open() const {
    state_.wait(opening, std::memory_order_acquire);
    return state_.load(std::memory_order_acquire) == open;
  }
  // Whether a stream is playing a stretch of sound now.
  bool streaming() const { return streaming_.load(std::memory_order_acquire); }
  // The longest time so far from the moment a change was due to the moment
  // its first sample is heard, as the stream reports its delay.
  std::chrono::nanoseconds worst_latency() const {
    return std::chrono::nanoseconds(worst_latency_ns_.load(std::memory_order_relaxed));
  }
  // How many times the audio thread has tried to open a stream.
  int open_attempts() const { return open_attempts_.load(std::memory_order_relaxed); }

  // Told by the audio thread.
  void tried_to_open(bool opened) {
    open_attempts_.fetch_add(1, std::memory_order_relaxed);
    int expected = opening;
    if (state_.compare_exchange_strong(expected, opened ? open : closed,
                                       std::memory_order_acq_rel)) {
      state_.notify_all();
    }
  }
  void set_streaming(bool streaming) { streaming_.store(streaming, std::memory_order_release); }
  void note_latency(std::chrono::nanoseconds latency) {
    const std::int64_t ns = latency.count();
    std::int64_t worst = worst_latency_ns_.load(std::memory_order_relaxed);
    while (ns > worst && !worst_latency_ns_.compare_exchange_weak(worst, ns)) {
    }
  }

 private:
  static constexpr int opening = 0;
  static constexpr int open = 1;
  static constexpr int closed = 2;
  std::atomic<int> state_{opening};
  std::atomic<bool> streaming_{false};
  std::atomic<std::int64_t> worst_latency_ns_{0};
  std::atomic<int> open_attempts_{0};
};

}  // namespace breltomi::platform
