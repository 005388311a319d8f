/*
 * Keeps one process-wide copy of the terminal's input settings and puts it back when the process
 * ends or stops. Saving fills the copy and arms a flag; the final restore clears that flag, while
 * lending for a stop leaves it set so that raw mode can be retaken. Raw mode must be entered after
 * the save, which resets the whole copy.
 */
#include "platform/posix/terminal_state.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "platform/terminal_sequences.h"

namespace breltomi::platform {
namespace {

struct SavedState {
  termios input_modes{};
  termios raw_modes{};
  bool have_input_modes = false;
  bool raw_mode_entered = false;
  bool draws_on_output = false;
};

SavedState saved;
// Set while `saved` holds a state that has not been given back yet.
std::atomic<bool> armed{false};
std::atomic<bool> label_row_shown{false};

// Bounded: a handler must not hang on a terminal that takes no more output.
void write_all_bounded(int fd, const char* bytes, std::size_t count) {
  // Counted over the whole write and not reset by progress: ten waits of 100 ms, so about a second
  // at most.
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
  // The code a handler interrupted may be about to read errno.
  const int saved_errno = errno;
  if (saved.draws_on_output && label_row_shown.load()) {
    write_all_bounded(STDOUT_FILENO, vt::give_back_clearing_bottom_row,
                      sizeof vt::give_back_clearing_bottom_row - 1);
  } else if (saved.draws_on_output) {
    write_all_bounded(STDOUT_FILENO, vt::give_back, sizeof vt::give_back - 1);
  }
  if (saved.have_input_modes) set_input_modes(saved.input_modes);
  errno = saved_errno;
}

}  // namespace

void save_terminal_state(bool draws_on_output) {
  if (armed.load()) return;
  saved = SavedState{};
  // Fails when standard input is no terminal; put_back() then leaves the input modes alone.
  saved.have_input_modes = ::tcgetattr(STDIN_FILENO, &saved.input_modes) == 0;
  saved.draws_on_output = draws_on_output;
  // Armed last, once the copy is filled.
  armed.store(true);
}

void enter_raw_mode(const termios& raw) {
  saved.raw_modes = raw;
  saved.raw_mode_entered = true;
  set_input_modes(raw);
}

void resume_raw_mode() noexcept {
  if (!armed.load() || !saved.raw_mode_entered) return;
  // From the background tcsetattr would stop the process again.
  if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
  set_input_modes(saved.raw_modes);
}

void restore_terminal_state() noexcept {
  // The exchange lets one caller through, so an exit after an explicit restore writes nothing
  // more.
  if (!armed.exchange(false)) return;
  put_back();
}

void set_label_row_shown(bool shown) noexcept {
  label_row_shown.store(shown);
}

bool lend_terminal() noexcept {
  if (!armed.load()) return false;
  put_back();
  return true;
}

void take_terminal_back() noexcept {
  if (armed.load() && saved.raw_mode_entered) set_input_modes(saved.raw_modes);
}

}  // namespace breltomi::platform
