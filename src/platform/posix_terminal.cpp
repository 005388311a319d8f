#include "platform/posix_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>

#include "platform/signals.h"

namespace breltomi::platform {

namespace {

using Clock = std::chrono::steady_clock;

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

// Polls standard input for `events`, retrying interruptions against the
// original deadline. Returns the poll result (> 0 ready, 0 timeout, < 0 error)
// and the events seen.
int poll_stdin(int timeout_ms, short& revents) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait_ms = timeout_ms;
    if (timeout_ms > 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int r = ::poll(&p, 1, wait_ms);
    if (r < 0 && errno == EINTR) continue;
    revents = p.revents;
    return r;
  }
}

}  // namespace

PosixTerminal::PosixTerminal()
    : input_console_(::isatty(STDIN_FILENO) == 1), output_console_(::isatty(STDOUT_FILENO) == 1) {
  save_terminal_state();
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
  for (;;) {
    short revents = 0;
    const int ready = poll_stdin(timeout_ms, revents);
    if (ready == 0) return {ReadStatus::timeout, 0};
    if (ready < 0 || (revents & POLLNVAL) != 0) return {ReadStatus::end, 0};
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
  return poll_stdin(timeout_ms, revents) != 0;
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
