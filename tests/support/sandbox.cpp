/*
 * Changes the state of the test process or its directory through system calls, and reports most
 * failures as false or nullopt instead of throwing. ScopedTempDir changes the current directory of
 * the whole process, so relative names given to bind_socket, file_bytes and write_file land in it
 * while it lives. run_in_child forks, lets the child send its result through a pipe, and accepts
 * it only after a clean exit.
 */
#include "support/sandbox.h"

#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/child_process.h"

namespace breltomi::tests {

ScopedTempDir::ScopedTempDir() {
  std::array<char, 4096> cwd{};
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) throw std::runtime_error("getcwd failed");
  previous_ = cwd.data();
  // mkdtemp writes the real name over the X's in place, so `pattern` holds the finished path
  // afterwards.
  std::string pattern = "/tmp/breltomi-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Open to everyone, so that a child running as nobody can work in it.
  ::chmod(path_.c_str(), 0777);
  if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

ScopedTempDir::~ScopedTempDir() {
  if (::chdir(previous_.c_str()) != 0) {
    // Nothing better to do in a destructor; the directory is removed anyway.
  }
  // Comes before the removal, as a mount point cannot be removed. Detaching works even while
  // something still uses the mount.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool ScopedTempDir::mount_tmpfs(const std::string& options) {
  // A process that stayed here would remain in the directory beneath the mount. Entering the path
  // again at the end reaches the new file system, or the plain directory when mounting failed.
  if (::chdir("/") != 0) return false;
  const bool ok = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  mounted_ = ok;
  if (ok) ::chmod(path_.c_str(), 0777);
  return ::chdir(path_.c_str()) == 0 && ok;
}

bool ScopedTempDir::remount_read_only() {
  if (!mounted_) return false;
  return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

std::optional<std::string> run_in_child(const std::function<std::string()>& body, bool as_nobody) {
  ChildOptions options;
  options.output = Stream::pipe();
  options.errors = Stream::inherit();
  ChildProcess child(
      [&] {
        // The user id goes last: without root the groups could no longer be changed. Setting the
        // real, effective and saved ids leaves none to return to.
        if (as_nobody &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(nobody_id, nobody_id, nobody_id) != 0 ||
             ::setresuid(nobody_id, nobody_id, nobody_id) != 0)) {
          return 2;
        }
        const std::string result = body();
        std::size_t done = 0;
        while (done < result.size()) {
          // A pipe may take only part of a long result, so the rest is written from `done` on.
          const ssize_t n = ::write(STDOUT_FILENO, result.data() + done, result.size() - done);
          if (n <= 0) return 4;
          done += static_cast<std::size_t>(n);
        }
        return 0;
      },
      options);
  std::string result;
  std::array<char, 512> chunk{};
  // Reads to the end before waiting; a child with more output than the pipe holds would otherwise
  // block in write and never exit.
  for (;;) {
    const ssize_t n = ::read(child.output_fd(), chunk.data(), chunk.size());
    if (n <= 0) break;
    result.append(chunk.data(), static_cast<std::size_t>(n));
  }
  if (child.wait(std::chrono::seconds(30)) != ExitStatus::exited_with(0)) return std::nullopt;
  return result;
}

bool limit_open_files(int max_files) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  limit.rlim_cur = static_cast<rlim_t>(max_files);
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

bool bind_socket(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its closing zero: with the 108 bytes Linux gives, 107 characters fit
  // and 108 are refused.
  if (name.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

std::string file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace breltomi::tests
