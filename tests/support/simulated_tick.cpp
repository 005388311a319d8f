/*
 * Moves a tick-counting clock on in the caller's thread, calling the handler when due.
 */
#include "support/simulated_tick.h"

namespace breltomi::tests {

void SimulatedTick::wait_until(platform::Nanoseconds at) {
  if (at_wait) at_wait();
  // One tick runs even for a past time; from clock 3, waiting for tick 5 runs 3, 4 and 5.
  do {
    wait_one();
  } while (platform::tick_offset(clock_) <= at);
  for (std::int64_t i = 0; i < wakes_late_by; ++i) wait_one();
}

void SimulatedTick::wait_one() {
  if (running_ && handler_ != nullptr) {
    ++ticks_run;
    if (--until_call_ <= 0) {
      const std::int64_t next = handler_->on_tick(platform::tick_offset(clock_), elapsed_);
      // After a return of 4, three ticks pass without a call.
      elapsed_ = until_call_ = next < 1 ? 1 : next;
    }
  }
  ++clock_;
}

void SimulatedTick::run_until_stopped(std::int64_t limit) {
  for (std::int64_t i = 0; i < limit && running_; ++i) wait_one();
}

std::int64_t tick_number(platform::Nanoseconds at) {
  // Only a first guess, as a tick's length may be rounded; the loops correct it.
  std::int64_t n = at.count() / platform::tick_offset(1).count();
  while (platform::tick_offset(n) > at) --n;
  while (platform::tick_offset(n + 1) <= at) ++n;
  return n;
}

}  // namespace breltomi::tests
