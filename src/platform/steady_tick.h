#pragma once
// The music tick on its own thread, timed by the steady clock. Each tick is
// due at the start time plus tick_offset(n); the thread sleeps until then and
// parks without using the processor while the tick is stopped.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/tick_source.h"

namespace breltomi::platform {

class SteadyTick final : public TickSource {
 public:
  SteadyTick();
  ~SteadyTick() override;
  SteadyTick(const SteadyTick&) = delete;
  SteadyTick& operator=(const SteadyTick&) = delete;

  void set_handler(TickHandler* handler) override;
  void start() override;
  void stop() override;
  void stop_from_tick() override;
  bool running() const override;
  void wait_until(Nanoseconds at) override;
  Nanoseconds now() const override;

 private:
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool active_ = false;
  bool parked_ = false;
  bool quit_ = false;
  // Each start() begins a new session; a stop asked for by the handler of an
  // earlier session must not stop a later one.
  std::uint64_t session_ = 0;
  std::chrono::steady_clock::time_point start_time_;
  std::int64_t next_tick_ = 0;
  // Ticks from the previous handler call to the next one.
  std::int64_t elapsed_ = 1;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> running_{false};
  TickHandler* handler_ = nullptr;
  std::thread thread_;
};

}  // namespace breltomi::platform
