#pragma once
// For a stream that sleeps on its device's event: the tone changes as an
// event beside it, so that one wait of the system's ends at whichever comes
// first. While a watch lasts, a change pushed or a quit asked also sets the
// watch's event. A few watches can last at once (one an audio thread); the
// events are made once and kept for the process.

#include <windows.h>

#include "platform/tone_changes.h"

namespace breltomi::platform {

class ChangeWatch {
 public:
  explicit ChangeWatch(const ToneChanges& changes);
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // The event a push sets from now on (auto-reset; now and then set by a
  // push from before, a wake-up too many); null when every watch is taken.
  // The changes' counter, read after the watch began, tells what came
  // before.
  HANDLE event() const { return event_; }

 private:
  int slot_ = -1;
  HANDLE event_ = nullptr;
};

}  // namespace breltomi::platform
