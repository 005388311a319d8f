#pragma once
// A clock that does not sleep: it keeps each pause asked of it and runs
// `during_pause`, if set, in its place.

#include <chrono>
#include <functional>
#include <vector>

#include "platform/clock.h"

namespace breltomi::tests {

class RecordingClock final : public platform::Clock {
 public:
  void sleep_for(std::chrono::milliseconds duration) override {
    pauses.push_back(duration);
    if (during_pause) during_pause();
  }

  std::vector<std::chrono::milliseconds> pauses;
  std::function<void()> during_pause;
};

}  // namespace breltomi::tests
