/*
 * Carries out file operations as plain system calls on a descriptor that the caller holds from
 * open to close, with each failure returned as a status instead of thrown.
 */
#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace breltomi::platform {

// Placeholder without the error mapping.
namespace {
FileStatus failed() { return {FileFault::other, errno}; }
}  // namespace

OpenResult PosixFileSystem::open_existing(const std::string& name) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return {-1, {errno == ENOENT ? FileFault::not_found : FileFault::other, errno}};
  return {fd, {}};
}

OpenResult PosixFileSystem::create(const std::string& name) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return {-1, failed()};
  return {fd, {}};
}

// May take fewer than `size` bytes; the count returned tells the caller where to go on. An
// interrupted call is reported as a failure, not retried.
WriteResult PosixFileSystem::write(int handle, const char* data, std::size_t size) {
  ssize_t n = ::write(handle, data, size);
  if (n < 0) return {0, failed()};
  return {static_cast<std::size_t>(n), {}};
}

// Cuts at the handle's own offset: with the offset at 10, a 50-byte file keeps its first 10 bytes.
FileStatus PosixFileSystem::truncate_here(int handle) {
  off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at < 0 || ::ftruncate(handle, at) != 0) return failed();
  return {};
}

FileStatus PosixFileSystem::seek_end(int handle) {
  if (::lseek(handle, 0, SEEK_END) < 0) return failed();
  return {};
}

FileStatus PosixFileSystem::close(int handle) {
  if (::close(handle) != 0) return failed();
  return {};
}

}  // namespace breltomi::platform
