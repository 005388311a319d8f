#pragma once
// A tick source on a simulated clock: time passes only when the program
// waits, and each wait runs one tick at once, so tests of whole tunes take no
// real time. The clock counts ticks; tick n of the clock is at tick_offset(n).

#include <cstdint>
#include <functional>

#include "platform/tick_source.h"

namespace breltomi::tests {

class SimulatedTick final : public platform::TickSource {
 public:
  void set_handler(platform::TickHandler* handler) override { handler_ = handler; }
  void start() override {
    running_ = true;
    until_call_ = 1;
    elapsed_ = 1;
    ++starts;
  }
  void stop() override { running_ = false; }
  void stop_from_tick() override { running_ = false; }
  bool running() const override { return running_; }
  // Runs the tick due now when running; otherwise only the clock moves on.
  void wait_until(platform::Nanoseconds at) override;
  void wait_one();
  platform::Nanoseconds now() const override { return platform::tick_offset(clock_); }

  // Runs ticks until the tick stops itself; at most `limit` of them.
  void run_until_stopped(std::int64_t limit = 1'000'000);

  // Ticks each wait runs past its moment, as a thread that wakes late.
  std::int64_t wakes_late_by = 0;
  // Called as each wait_until() starts, before any tick runs, when set.
  std::function<void()> at_wait;

  // Ticks the handler has been given so far.
  std::int64_t ticks_run = 0;
  int starts = 0;

 private:
  platform::TickHandler* handler_ = nullptr;
  bool running_ = false;
  // Ticks until the handler's next call, and since its previous one.
  std::int64_t until_call_ = 1;
  std::int64_t elapsed_ = 1;
  std::int64_t clock_ = 0;
};

// The number of the simulated tick that falls at `at`.
std::int64_t tick_number(platform::Nanoseconds at);

}  // namespace breltomi::tests
