#pragma once
// What has to happen before the program's thread waits (for a key, for the
// music, in a busy delay): what was printed reaches the screen or the pipe
// first. The screen does it; the key reader and the music are given it.

namespace breltomi::console {

class BeforeWait {
 public:
  virtual void before_wait() = 0;

 protected:
  ~BeforeWait() = default;
};

}  // namespace breltomi::console
