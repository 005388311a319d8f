#include "platform/thread.h"

#include <process.h>
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace breltomi::platform {
namespace {

unsigned __stdcall run_body(void* argument) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return 0;
}

// SetThreadDescription is Windows 10's: looked up, so that a system without
// it only goes without the label.
void name_thread(HANDLE thread, const char* name) {
  using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto describe = reinterpret_cast<Describe>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")));
  if (describe == nullptr) return;
  const std::string narrow(name);
  describe(thread, std::wstring(narrow.begin(), narrow.end()).c_str());
}

}  // namespace

struct Thread::Native {
  HANDLE handle = nullptr;
  unsigned id = 0;
};

Thread::Thread() = default;

Thread::~Thread() {
  // Never both running and forgotten: that would leave a thread nobody owns.
  if (started_) std::abort();
}

bool Thread::start(const char* name, std::size_t stack_bytes, std::function<void()> body) {
  if (native_ == nullptr) native_ = std::make_unique<Native>();
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  // The stack is reserved at this size and committed as it grows.
  const std::uintptr_t handle =
      ::_beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), run_body, owned.get(),
                       STACK_SIZE_PARAM_IS_A_RESERVATION, &native_->id);
  if (handle == 0) return false;
  owned.release();  // the thread owns it now
  native_->handle = reinterpret_cast<HANDLE>(handle);
  name_thread(native_->handle, name);
  started_ = true;
  return true;
}

void Thread::join() {
  if (!started_) return;
  ::WaitForSingleObject(native_->handle, INFINITE);
  ::CloseHandle(native_->handle);
  started_ = false;
}

void Thread::detach() {
  if (!started_) return;
  ::CloseHandle(native_->handle);
  started_ = false;
}

bool Thread::is_current() const {
  return started_ && ::GetCurrentThreadId() == native_->id;
}

void keep_time_ahead_of_others() {
  // The system's timer ticks every 15.6 ms unless a program asks for finer:
  // the tick's 1.7 ms and the audio thread's waits need 1 ms. Asked once,
  // for the rest of the process.
  static const bool fine_timer = ::timeBeginPeriod(1) == TIMERR_NOERROR;
  static_cast<void>(fine_timer);
  // Above the ordinary threads, inside the process's normal class: no
  // privilege is needed.
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

// Windows has no file-size limit that ends a process.
void let_writes_past_the_size_limit_fail() {}

}  // namespace breltomi::platform
