#pragma once
// The program's own threads, each with an explicit stack size. Left to
// itself a thread's stack is as large as the stack limit says: too small
// under `ulimit -s 32` for the sound libraries, too large for a small
// address-space limit. A thread that cannot be made is reported, not thrown.

#include <cstddef>
#include <functional>
#include <memory>

namespace breltomi::platform {

class Thread {
 public:
  Thread();
  // A thread still running must have been joined or detached.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs `body` on a new thread with a stack of `stack_bytes`; false when no
  // thread could be made (the body is then dropped unrun). The thread is
  // called `name` (at most 15 bytes), as `ps -L` and `top -H` show it.
  bool start(const char* name, std::size_t stack_bytes, std::function<void()> body);
  bool joinable() const { return started_; }
  void join();
  void detach();
  // Whether the calling thread is this one.
  bool is_current() const;

 private:
  // The system's handle of the thread.
  struct Native;
  std::unique_ptr<Native> native_;
  bool started_ = false;
};

// Puts the calling thread ahead of the desktop's ordinary work, at the
// niceness the sound servers give their own threads, where the user may
// raise a thread's priority (an audio group's nice limit, or privileges);
// elsewhere it stays as it is. For threads that keep time and sleep between
// their moments, so that they take little from others.
void keep_time_ahead_of_others();

// For the thread that feeds the sound device: real-time scheduling (first in,
// first out, at a low real-time priority, as the sound servers' own threads
// run) where the user may have it (a real-time priority limit, or
// privileges) or the system's real-time broker grants it (rtkit, on Linux);
// elsewhere as keep_time_ahead_of_others(). Says nothing either way.
void feed_the_device_in_real_time();

// On the calling thread, a write past the process's file-size limit fails
// (EFBIG) instead of ending the run: for threads that run a library's code,
// which copes with a failed write (a sound client's shared memory).
void let_writes_past_the_size_limit_fail();

}  // namespace breltomi::platform
