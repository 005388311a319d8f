#include "platform/posix_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace breltomi::platform {

// Placeholder: no raw mode yet.
PosixTerminal::PosixTerminal()
    : input_console_(isatty(STDIN_FILENO) == 1), output_console_(isatty(STDOUT_FILENO) == 1) {}

PosixTerminal::~PosixTerminal() = default;

void PosixTerminal::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

ReadResult PosixTerminal::read_byte(int timeout_ms) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (timeout_ms >= 0 && ::poll(&p, 1, timeout_ms) == 0) return {ReadStatus::timeout, 0};
  unsigned char byte = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) return {ReadStatus::byte, byte};
    if (n < 0 && errno == EINTR) continue;
    return {ReadStatus::end, 0};
  }
}

bool PosixTerminal::wait_readable(int timeout_ms) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) > 0;
}

ScreenSize PosixTerminal::size() const { return {}; }

}  // namespace breltomi::platform
