#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

namespace breltomi::platform {
namespace {

struct ErrnoFault {
  int os_error;
  FileFault fault;
};

// How the system's refusals sort into the program's vocabulary. A number not
// listed is FileFault::other; so is ENXIO, which opening a FIFO without a
// reader, a socket or a device node without its device gives.
constexpr std::array errno_faults{
    ErrnoFault{ENOENT, FileFault::not_found},
    ErrnoFault{ENOTDIR, FileFault::path_not_found},
    ErrnoFault{ELOOP, FileFault::path_not_found},
    ErrnoFault{ENAMETOOLONG, FileFault::path_not_found},
    ErrnoFault{EACCES, FileFault::access_denied},
    ErrnoFault{EPERM, FileFault::access_denied},
    ErrnoFault{EISDIR, FileFault::access_denied},
    ErrnoFault{ETXTBSY, FileFault::locked},
    ErrnoFault{EAGAIN, FileFault::locked},
    ErrnoFault{EDEADLK, FileFault::locked},
    ErrnoFault{ENOLCK, FileFault::locked},
    ErrnoFault{EBUSY, FileFault::locked},
    ErrnoFault{EROFS, FileFault::read_only_media},
    ErrnoFault{EMFILE, FileFault::too_many_files},
    ErrnoFault{ENFILE, FileFault::too_many_files},
    ErrnoFault{ENOSPC, FileFault::no_space},
    ErrnoFault{EDQUOT, FileFault::no_space},
    ErrnoFault{EFBIG, FileFault::no_space},
    ErrnoFault{ENOMEDIUM, FileFault::not_ready},
    ErrnoFault{EMEDIUMTYPE, FileFault::bad_media},
    ErrnoFault{ENODEV, FileFault::no_device},
    ErrnoFault{EIO, FileFault::io_error},
};

FileStatus failed(int os_error) {
  return {fault_from_errno(os_error)};
}

// open() retried while a signal interrupts it. It never waits: a FIFO without
// a reader or a terminal line without carrier is refused at once instead.
// Writes to what was opened block again, as for any file.
OpenResult open_file(const std::string& name, int flags) {
  int fd = -1;
  while ((fd = ::open(name.c_str(), flags | O_NONBLOCK, 0666)) < 0) {
    if (errno != EINTR) return {-1, failed(errno)};
  }
  const int status_flags = ::fcntl(fd, F_GETFL);
  if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    const FileStatus status = failed(errno);
    ::close(fd);
    return {-1, status};
  }
  return {fd, {}};
}

}  // namespace

FileFault fault_from_errno(int os_error) {
  for (const ErrnoFault& e : errno_faults) {
    if (e.os_error == os_error) return e.fault;
  }
  return FileFault::other;
}

OpenResult PosixFileSystem::open_existing(const std::string& name) {
  return open_file(name, O_WRONLY | O_CLOEXEC);
}

// The mode 0666 is reduced by the umask, as for any new file.
OpenResult PosixFileSystem::create(const std::string& name) {
  return open_file(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
}

// Interrupted and partial writes go on until everything is written; a write
// that makes no progress is reported as a full medium with what got through.
WriteResult PosixFileSystem::write(int handle, const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(handle, data + written, size - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return {written, {FileFault::no_space}};
    } else if (errno != EINTR) {
      return {written, failed(errno)};
    }
  }
  return {written, {}};
}

// Only a regular file has contents to cut; a device or a pipe opened under the
// file's name takes the write-out as it is.
FileStatus PosixFileSystem::truncate_here(int handle) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return failed(errno);
  if (!S_ISREG(info.st_mode)) return {};
  const off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at < 0) return failed(errno);
  while (::ftruncate(handle, at) != 0) {
    if (errno != EINTR) return failed(errno);
  }
  return {};
}

FileStatus PosixFileSystem::seek_end(int handle) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return failed(errno);
  if (!S_ISREG(info.st_mode)) return {};
  if (::lseek(handle, 0, SEEK_END) < 0) return failed(errno);
  return {};
}

// Not retried on EINTR: on Linux the descriptor is gone either way.
FileStatus PosixFileSystem::close(int handle) {
  if (::close(handle) != 0 && errno != EINTR) return failed(errno);
  return {};
}

std::unique_ptr<FileSystem> system_files() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace breltomi::platform
