#pragma once
// For keys read and music played where nothing is printed: nothing to send
// out before a wait.

#include "console/before_wait.h"

namespace breltomi::tests {

class NoScreen final : public console::BeforeWait {
 public:
  void before_wait() override {}
};

}  // namespace breltomi::tests
