#pragma once
// Time for the program's own pauses. The system's clock sleeps; tests and the
// fuzz targets put in one that only notes the pause, so it costs them nothing.

#include <chrono>

namespace breltomi::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The steady clock of the system.
Clock& system_clock();

}  // namespace breltomi::platform
