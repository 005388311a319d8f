#include "platform/thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace breltomi::platform {
namespace {

void* run_body(void* argument) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return nullptr;
}

}  // namespace

Thread::~Thread() {
  // Never both running and forgotten: that would leave a thread nobody owns.
  if (started_) std::abort();
}

bool Thread::start(const char* name, std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  const bool made = ::pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                    ::pthread_create(&handle_, &attributes, run_body, owned.get()) == 0;
  ::pthread_attr_destroy(&attributes);
  if (!made) return false;
  owned.release();                      // the thread owns it now
  ::pthread_setname_np(handle_, name);  // only a label: a name too long is left out
  started_ = true;
  return true;
}

void Thread::join() {
  if (!started_) return;
  ::pthread_join(handle_, nullptr);
  started_ = false;
}

void Thread::detach() {
  if (!started_) return;
  ::pthread_detach(handle_);
  started_ = false;
}

bool Thread::is_current() const {
  return started_ && ::pthread_equal(handle_, ::pthread_self()) != 0;
}

void keep_time_ahead_of_others() {
  // PulseAudio's and PipeWire's own threads run at this niceness.
  constexpr int niceness = -11;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness);
}

}  // namespace breltomi::platform
