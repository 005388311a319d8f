#include "platform/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <exception>

#include "platform/posix/terminal_state.h"

namespace breltomi::platform {

namespace {

std::terminate_handler previous_terminate = nullptr;
bool handlers_installed = false;

// Changes noted by the handlers, as bits, and a pipe that wakes a poll on them.
constexpr unsigned noted_resize = 1;
constexpr unsigned noted_continue = 2;
std::atomic<unsigned> noted{0};
int wake_pipe[2] = {-1, -1};
// The handlers change it, so it must be lock-free. ARMv5 (Debian's armel) has
// no atomic instructions: GCC calls libgcc's routines, lock-free through the
// Linux kernel's helpers, which it cannot promise at compile time.
#if !(defined(__arm__) && defined(__linux__) && __ARM_ARCH < 6)
static_assert(std::atomic<unsigned>::is_always_lock_free);
#endif

// Signals whose default action ends the process. They are caught only where
// nobody asked to ignore them (nohup, for one, ignores SIGHUP). SIGXFSZ is
// not among them: it is ignored from the start (standard_streams.h).
constexpr int terminating_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM,
                                       SIGUSR1, SIGUSR2, SIGXCPU, SIGPROF, SIGSYS,  SIGVTALRM};
// Faults of the process itself, caught whatever was installed before.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// A stack for the crash handler, so that a stack overflow can still restore.
alignas(std::max_align_t) char crash_stack[64 * 1024];

// Sets the signal's action; returns the one it had.
struct sigaction set_action(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  struct sigaction before {};
  ::sigaction(signal_number, &action, &before);
  return before;
}

void unblock(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

extern "C" void on_ending_signal(int signal_number) {
  restore_terminal_state();
  set_action(signal_number, SIG_DFL, 0);
  unblock(signal_number);
  ::raise(signal_number);
}

// A stop from outside (kill -TSTP; Ctrl+Z itself arrives as a key): give the
// shell its terminal while stopped and take raw mode back on continuing.
extern "C" void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  const bool lent = lend_terminal();
  set_action(signal_number, SIG_DFL, 0);
  unblock(signal_number);
  ::raise(signal_number);
  // Continued.
  set_action(signal_number, on_stop_signal, SA_RESTART);
  if (lent) take_terminal_back();
  errno = saved_errno;
}

void note(unsigned change) {
  const int saved_errno = errno;
  noted.fetch_or(change);
  if (wake_pipe[1] >= 0) {
    // A full pipe already wakes the poll.
    [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], "", 1);
  }
  errno = saved_errno;
}

extern "C" void on_window_change(int) {
  note(noted_resize);
}
extern "C" void on_continue(int) {
  note(noted_continue);
}

void on_exit() {
  restore_terminal_state();
}

void on_terminate() {
  restore_terminal_state();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

// Catches the signal unless it was ignored, which it stays. One call a signal
// where nothing was ignored; the caller blocks the signal meanwhile, so that
// one sent to be ignored is not caught in between (setting it back to
// ignored drops it).
void catch_unless_ignored(int signal_number, void (*handler)(int), int flags) {
  const struct sigaction before = set_action(signal_number, handler, flags);
  if (before.sa_handler == SIG_IGN) ::sigaction(signal_number, &before, nullptr);
}

}  // namespace

void install_signal_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;

  stack_t stack{};
  stack.ss_sp = crash_stack;
  stack.ss_size = sizeof crash_stack;
  ::sigaltstack(&stack, nullptr);

  sigset_t catching;
  sigemptyset(&catching);
  for (int s : terminating_signals) sigaddset(&catching, s);
  sigaddset(&catching, SIGTSTP);
  sigset_t blocked_before;
  ::sigprocmask(SIG_BLOCK, &catching, &blocked_before);
  for (int s : terminating_signals) catch_unless_ignored(s, on_ending_signal, 0);
  catch_unless_ignored(SIGTSTP, on_stop_signal, SA_RESTART);
  ::sigprocmask(SIG_SETMASK, &blocked_before, nullptr);
  for (int s : crash_signals) set_action(s, on_ending_signal, SA_ONSTACK);
  // Without SA_RESTART, so that a wait of this thread ends at once; other
  // threads' waits are woken through the pipe.
  if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  set_action(SIGWINCH, on_window_change, 0);
  set_action(SIGCONT, on_continue, 0);

  std::atexit(on_exit);
  previous_terminate = std::set_terminate(on_terminate);
}

void empty_noted_changes_fd() noexcept {
  if (wake_pipe[0] < 0) return;
  char drained[64];
  while (::read(wake_pipe[0], drained, sizeof drained) > 0) {
  }
}

TerminalChanges take_noted_changes() noexcept {
  if (noted.load() == 0) return {};
  // Emptied before the notes are taken: a signal after this wakes again.
  empty_noted_changes_fd();
  const unsigned changes = noted.exchange(0);
  return {(changes & noted_resize) != 0, (changes & noted_continue) != 0};
}

int noted_changes_fd() noexcept {
  return wake_pipe[0];
}

}  // namespace breltomi::platform
