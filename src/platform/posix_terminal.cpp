#include "platform/posix_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>

#include "platform/signals.h"
#include "platform/terminal_state.h"

namespace breltomi::platform {

namespace {

using Clock = std::chrono::steady_clock;

TerminalChanges merge(TerminalChanges a, TerminalChanges b) {
  return {a.resized || b.resized, a.continued || b.continued};
}

// Raw input: no echo, no line editing by the driver, no signals from Ctrl+C
// or Ctrl+\, no flow control by Ctrl+S/Ctrl+Q, Enter kept as CR. Output
// processing stays as it was.
termios raw_modes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP |
                                          PARMRK | INPCK);
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

enum class Poll { ready, timeout, changed, failed };

// Polls standard input, and the pipe on which the signal handlers note a
// change of the terminal, retrying interruptions against the original
// deadline. `revents` are the events seen on standard input; the changes
// noted are added to `changes`.
Poll poll_stdin(int timeout_ms, short& revents, TerminalChanges& changes) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait_ms = timeout_ms;
    if (timeout_ms > 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {noted_changes_fd(), POLLIN, 0}};
    const int r = ::poll(p, p[1].fd >= 0 ? 2 : 1, wait_ms);
    if (r < 0 && errno == EINTR) continue;
    revents = p[0].revents;
    if (r < 0) return Poll::failed;
    if (r == 0) return Poll::timeout;
    if (p[0].revents != 0) return Poll::ready;
    empty_noted_changes_fd();
    changes = merge(changes, take_noted_changes());
    if (changes.any()) return Poll::changed;
  }
}

}  // namespace

PosixTerminal::PosixTerminal()
    : input_console_(::isatty(STDIN_FILENO) == 1), output_console_(::isatty(STDOUT_FILENO) == 1) {
  save_terminal_state();
  install_signal_handlers();
  termios modes{};
  if (input_console_ && ::tcgetattr(STDIN_FILENO, &modes) == 0) enter_raw_mode(raw_modes(modes));
}

PosixTerminal::~PosixTerminal() {
  restore();
}

void PosixTerminal::restore() {
  restore_terminal_state();
}

void PosixTerminal::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    // The output is gone (hang-up, closed pipe): nothing more can be shown.
    return;
  }
}

ReadResult PosixTerminal::read_byte(int timeout_ms) {
  // A change seen by wait_readable() and not taken yet ends a wait at once.
  if (timeout_ms != 0 && changes_.any()) return {ReadStatus::changed, 0};
  for (;;) {
    short revents = 0;
    const Poll ready = poll_stdin(timeout_ms, revents, changes_);
    if (ready == Poll::timeout) return {ReadStatus::timeout, 0};
    if (ready == Poll::changed) return {ReadStatus::changed, 0};
    if (ready == Poll::failed || (revents & POLLNVAL) != 0) return {ReadStatus::end, 0};
    unsigned char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) return {ReadStatus::byte, byte};
    if (n == 0) return {ReadStatus::end, 0};
    // Interrupted, or a non-blocking input that had nothing after all: wait again.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    // EIO after a hang-up, and any other failure, ends the input.
    return {ReadStatus::end, 0};
  }
}

bool PosixTerminal::wait_readable(int timeout_ms) {
  short revents = 0;
  return poll_stdin(timeout_ms, revents, changes_) != Poll::timeout;
}

TerminalChanges PosixTerminal::take_changes() {
  TerminalChanges changes = merge(changes_, take_noted_changes());
  changes_ = {};
  if (changes.continued && input_console_) resume_raw_mode();
  return changes;
}

ScreenSize PosixTerminal::size() const {
  winsize ws{};
  if (output_console_ && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
      ws.ws_col > 0) {
    return {ws.ws_row, ws.ws_col};
  }
  return {};
}

}  // namespace breltomi::platform
