#pragma once
// A silent tone generator that keeps every change it is given.

#include <cstdint>
#include <vector>

#include "platform/tone_generator.h"

namespace breltomi::tests {

struct ToneChange {
  platform::Nanoseconds at{0};
  std::uint16_t divisor = 0;  // 0: speaker off
  friend bool operator==(const ToneChange&, const ToneChange&) = default;
};

class RecordingTone final : public platform::ToneGenerator {
 public:
  RecordingTone() { changes.reserve(4096); }
  void sound(std::uint16_t divisor, platform::Nanoseconds at,
             platform::Nanoseconds until) override {
    changes.push_back({at, divisor});
    if (forward != nullptr) forward->sound(divisor, at, until);
  }
  void silence(platform::Nanoseconds at) override {
    changes.push_back({at, 0});
    if (forward != nullptr) forward->silence(at);
  }

  std::vector<ToneChange> changes;
  // Also hands every change on to this generator, when set.
  platform::ToneGenerator* forward = nullptr;
};

}  // namespace breltomi::tests
