#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <iterator>

namespace breltomi::platform {

namespace {

// Everything the handlers need is computed before they can run: they only
// copy it back with async-signal-safe calls and never allocate or format.
struct SavedState {
  termios input_modes{};
  termios raw_modes{};
  bool have_input_modes = false;
  bool raw_mode_entered = false;
  bool output_is_terminal = false;
};

SavedState saved;
// Set while `saved` holds a state that has not been given back yet.
std::atomic<bool> armed{false};
std::terminate_handler previous_terminate = nullptr;
bool handlers_installed = false;

// Changes noted by the handlers, as bits, and a pipe that wakes a poll on them.
constexpr unsigned noted_resize = 1;
constexpr unsigned noted_continue = 2;
std::atomic<unsigned> noted{0};
int wake_pipe[2] = {-1, -1};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// Save the cursor, reset the scroll region to the whole screen (which homes
// the cursor), put the cursor back, and show it.
constexpr char screen_reset[] =
    "\x1b"
    "7"
    "\x1b[r"
    "\x1b"
    "8"
    "\x1b[?25h";

// Signals whose default action ends the process. They are caught only where
// nobody asked to ignore them (nohup, for one, ignores SIGHUP).
constexpr int terminating_signals[] = {SIGINT,  SIGTERM, SIGHUP,   SIGQUIT, SIGPIPE,
                                       SIGALRM, SIGUSR1, SIGUSR2,  SIGXCPU, SIGXFSZ,
                                       SIGPROF, SIGSYS,  SIGVTALRM};
// Faults of the process itself, caught whatever was installed before.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// A stack for the crash handler, so that a stack overflow can still restore.
alignas(std::max_align_t) char crash_stack[64 * 1024];

// Bounded: a handler must not hang on a terminal that takes no more output.
void write_all_bounded(int fd, const char* bytes, std::size_t count) {
  int stalls = 0;
  while (count > 0) {
    ssize_t n = ::write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && stalls++ < 10) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    return;
  }
}

void set_input_modes(const termios& modes) {
  while (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

// Gives back the saved state without forgetting it.
void put_back() {
  const int saved_errno = errno;
  if (saved.output_is_terminal)
    write_all_bounded(STDOUT_FILENO, screen_reset, sizeof screen_reset - 1);
  if (saved.have_input_modes) set_input_modes(saved.input_modes);
  errno = saved_errno;
}

void set_action(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal_number, &action, nullptr);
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
  const bool held = armed.load();
  if (held) put_back();
  set_action(signal_number, SIG_DFL, 0);
  unblock(signal_number);
  ::raise(signal_number);
  // Continued.
  set_action(signal_number, on_stop_signal, SA_RESTART);
  if (held && armed.load() && saved.raw_mode_entered) set_input_modes(saved.raw_modes);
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

bool is_ignored(int signal_number) {
  struct sigaction current {};
  ::sigaction(signal_number, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void install_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;

  stack_t stack{};
  stack.ss_sp = crash_stack;
  stack.ss_size = sizeof crash_stack;
  ::sigaltstack(&stack, nullptr);

  for (int s : terminating_signals) {
    if (!is_ignored(s)) set_action(s, on_ending_signal, 0);
  }
  for (int s : crash_signals) set_action(s, on_ending_signal, SA_ONSTACK);
  if (!is_ignored(SIGTSTP)) set_action(SIGTSTP, on_stop_signal, SA_RESTART);
  // Without SA_RESTART, so that a wait of this thread ends at once; other
  // threads' waits are woken through the pipe.
  if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  set_action(SIGWINCH, on_window_change, 0);
  set_action(SIGCONT, on_continue, 0);

  std::atexit(on_exit);
  previous_terminate = std::set_terminate(on_terminate);
}

}  // namespace

void save_terminal_state() {
  if (armed.load()) return;
  saved = SavedState{};
  saved.have_input_modes = ::tcgetattr(STDIN_FILENO, &saved.input_modes) == 0;
  saved.output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  install_handlers();
  armed.store(true);
}

void enter_raw_mode(const termios& raw) {
  saved.raw_modes = raw;
  saved.raw_mode_entered = true;
  set_input_modes(raw);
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

void resume_raw_mode() noexcept {
  if (!armed.load() || !saved.raw_mode_entered) return;
  // From the background tcsetattr would stop the process again.
  if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
  set_input_modes(saved.raw_modes);
}

void restore_terminal_state() noexcept {
  if (!armed.exchange(false)) return;
  put_back();
}

}  // namespace breltomi::platform
