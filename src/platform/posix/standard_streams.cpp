#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

StandardStreams claim_standard_streams() noexcept {
  StandardStreams found;
  found.input_closed = claim(STDIN_FILENO, O_RDONLY);
  found.output_closed = claim(STDOUT_FILENO, O_WRONLY);
  found.errors_closed = claim(STDERR_FILENO, O_WRONLY);
  return found;
}

}  // namespace breltomi::platform
