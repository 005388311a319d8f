#include "platform/thread.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace breltomi::platform {
namespace {

void* run_body(void* argument) {
  // No thread of ours is ever cancelled. A wait that may not be cancelled
  // sleeps in one go; on Emscripten a cancellable one wakes every 100 ms to
  // look for a cancel.
  ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return nullptr;
}

}  // namespace

struct Thread::Native {
  pthread_t handle{};
};

Thread::Thread() = default;

Thread::~Thread() {
  // Never both running and forgotten: that would leave a thread nobody owns.
  if (started_) std::abort();
}

bool Thread::start(const char* name, std::size_t stack_bytes, std::function<void()> body) {
  if (native_ == nullptr) native_ = std::make_unique<Native>();
  pthread_t& handle = native_->handle;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  const bool made = ::pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                    ::pthread_create(&handle, &attributes, run_body, owned.get()) == 0;
  ::pthread_attr_destroy(&attributes);
  if (!made) return false;
  owned.release();                     // the thread owns it now
  ::pthread_setname_np(handle, name);  // only a label: a name too long is left out
  started_ = true;
  return true;
}

void Thread::join() {
  if (!started_) return;
  ::pthread_join(native_->handle, nullptr);
  started_ = false;
}

void Thread::detach() {
  if (!started_) return;
  ::pthread_detach(native_->handle);
  started_ = false;
}

bool Thread::is_current() const {
  return started_ && ::pthread_equal(native_->handle, ::pthread_self()) != 0;
}

void keep_time_ahead_of_others() {
  // PulseAudio's and PipeWire's own threads run at this niceness.
  constexpr int niceness = -11;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness);
}

void let_writes_past_the_size_limit_fail() {
  sigset_t file_size;
  sigemptyset(&file_size);
  sigaddset(&file_size, SIGXFSZ);
  ::pthread_sigmask(SIG_BLOCK, &file_size, nullptr);
}

}  // namespace breltomi::platform
