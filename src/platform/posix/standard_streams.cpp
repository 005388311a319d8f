#include "platform/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace breltomi::platform {
namespace {

// Whether `fd` was closed; if it was, /dev/null is opened on it.
bool claim(int fd, int flags) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  const int opened = ::open("/dev/null", flags | O_CLOEXEC);
  if (opened >= 0 && opened != fd) {
    // A lower descriptor was closed too and took it; it is claimed in turn.
    ::dup2(opened, fd);
    ::close(opened);
  } else if (opened == fd) {
    // Kept across an exec like any standard stream.
    ::fcntl(fd, F_SETFD, 0);
  }
  return true;
}

// The system's words for an error number.
std::string reason_of(int error) {
  char text[128];
  return ::strerror_r(error, text, sizeof text);
}

}  // namespace

StandardStreams claim_standard_streams() noexcept {
  StandardStreams found;
  found.input_closed = claim(STDIN_FILENO, O_RDONLY);
  found.output_closed = claim(STDOUT_FILENO, O_WRONLY);
  found.errors_closed = claim(STDERR_FILENO, O_WRONLY);
  ::signal(SIGXFSZ, SIG_IGN);
  return found;
}

std::optional<OutputFailure> write_standard_output(std::string_view bytes, bool output_closed) {
  if (output_closed) return OutputFailure{reason_of(EBADF)};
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
    // No space, a closed pipe (when SIGPIPE is ignored), a hang-up: the
    // output is gone. The file-size limit is a full medium, as for E.TXT.
    const int error = n < 0 ? errno : EIO;
    return OutputFailure{reason_of(error == EFBIG ? ENOSPC : error)};
  }
  return std::nullopt;
}

void write_standard_error_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR) {
      return;  // nowhere left to say it
    }
  }
}

}  // namespace breltomi::platform
