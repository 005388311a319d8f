/*
 * Provides the process-wide clock whose sleep blocks the calling thread, as one object built on
 * first use.
 */
#include "platform/clock.h"

#include <thread>

namespace breltomi::platform {
namespace {

class SystemClock final : public Clock {
 public:
  void sleep_for(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace breltomi::platform
