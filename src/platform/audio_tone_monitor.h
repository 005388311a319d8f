#pragma once
// What the audio thread tells about itself, for tests and benchmarks that
// need to know when its stream is open, whether it runs, and how late its
// sound comes. The program itself gives the tone generator none.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace breltomi::platform {

class AudioToneMonitor {
 public:
  // Waits until the audio thread's first try to open a stream is over;
  // whether it opened one.
  bool wait_until_open() const {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [this] { return state_ != opening; });
    return state_ == open;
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

  // Told by the audio thread, or by the generator when there is none.
  void tried_to_open(bool opened) {
    open_attempts_.fetch_add(1, std::memory_order_relaxed);
    settle(opened ? open : closed);
  }
  void no_thread() { settle(closed); }
  void set_streaming(bool streaming) { streaming_.store(streaming, std::memory_order_release); }
  void note_latency(std::chrono::nanoseconds latency) {
    const std::int64_t ns = latency.count();
    std::int64_t worst = worst_latency_ns_.load(std::memory_order_relaxed);
    while (ns > worst && !worst_latency_ns_.compare_exchange_weak(worst, ns)) {
    }
  }

 private:
  // A mutex and a condition: libstdc++ 12's atomic wait where there is no
  // futex (Windows) missed this notification now and then on a busy machine.
  void settle(int state) {
    {
      std::lock_guard lock(mutex_);
      if (state_ != opening) return;
      state_ = state;
    }
    settled_.notify_all();
  }

  static constexpr int opening = 0;
  static constexpr int open = 1;
  static constexpr int closed = 2;
  mutable std::mutex mutex_;
  mutable std::condition_variable settled_;
  int state_ = opening;
  std::atomic<bool> streaming_{false};
  std::atomic<std::int64_t> worst_latency_ns_{0};
  std::atomic<int> open_attempts_{0};
};

}  // namespace breltomi::platform
