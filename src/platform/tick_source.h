#pragma once
// The periodic music tick: 1193180 / 2048 ticks a second (about 582.6 Hz), the
// rate of the PC timer at divisor 2048. Times are nanoseconds on the steady
// clock (or on a simulated clock in tests).

#include <chrono>
#include <cstdint>

namespace breltomi::platform {

using Nanoseconds = std::chrono::nanoseconds;

inline constexpr std::int64_t timer_clock_hz = 1193180;
inline constexpr std::int64_t tick_divisor = 2048;

// Time of tick n after tick 0, rounded down to a nanosecond. Computed from n
// alone, so a run of ticks never drifts from the clock.
constexpr Nanoseconds tick_offset(std::int64_t n) {
  constexpr std::int64_t ns_per_clock_period = tick_divisor * 1'000'000'000;
  const std::int64_t whole = n / timer_clock_hz;
  const std::int64_t rest = n % timer_clock_hz;
  return Nanoseconds(whole * ns_per_clock_period + rest * ns_per_clock_period / timer_clock_hz);
}

class TickHandler {
 public:
  // Called on a tick with the time the tick is due and the number of ticks
  // since the previous call (1 for the first call after a start). Returns how
  // many ticks pass before the next call, at least 1: a handler with nothing
  // to do on the ticks in between is not woken for them.
  virtual std::int64_t on_tick(Nanoseconds at, std::int64_t elapsed) = 0;

 protected:
  ~TickHandler() = default;
};

class TickSource {
 public:
  virtual ~TickSource() = default;

  // Installs the handler (nullptr for none); only while the tick is stopped.
  virtual void set_handler(TickHandler* handler) = 0;
  // Starts ticking: tick 0 is due at once, tick n at tick_offset(n) after it.
  virtual void start() = 0;
  // Stops from the program's thread. When it returns no handler call is under
  // way and none follows until the next start().
  virtual void stop() = 0;
  // Stops from inside the handler: the handler is not called again.
  virtual void stop_from_tick() = 0;
  virtual bool running() const = 0;
  // Lets time pass until `at` (on the clock of now()) while the program polls
  // the queue; a simulated source runs the ticks due by then, at least one.
  virtual void wait_until(Nanoseconds at) = 0;
  virtual Nanoseconds now() const = 0;
};

}  // namespace breltomi::platform
