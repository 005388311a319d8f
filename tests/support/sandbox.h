#pragma once
// What the file tests need from the system around them: a scratch directory to
// run in, a small file system to fill or make read-only, and a child process
// that runs without root's right to ignore file modes.

#include <functional>
#include <optional>
#include <string>

namespace breltomi::tests {

// A fresh directory under /tmp that the test runs in: the constructor makes it
// the current directory, the destructor goes back and removes it (unmounting
// whatever was mounted on it first).
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // Mounts a tmpfs with `options` (e.g. "size=4k") on the directory and goes
  // into it. False when mounting is not permitted here.
  bool mount_tmpfs(const std::string& options);
  // Makes the mounted file system read-only. False when not permitted.
  bool remount_read_only();

 private:
  std::string path_;
  std::string previous_;
  bool mounted_ = false;
};

// The unprivileged user and group the permission tests run as.
inline constexpr unsigned nobody_id = 65534;

// Runs `body` in a forked child, as user and group `nobody_id` when
// `as_nobody`; returns what the body returned, or nullopt when the child could
// not drop its rights or did not finish.
std::optional<std::string> run_in_child(const std::function<std::string()>& body, bool as_nobody);

// Sets this process's soft limit of open files to `max_files`; the hard limit
// stays, so the soft one can be raised again.
bool limit_open_files(int max_files);

// Leaves a Unix socket's file at `name` (the socket itself is closed again).
bool bind_socket(const std::string& name);

// The whole content of a file; empty when it cannot be read.
std::string file_bytes(const std::string& name);
void write_file(const std::string& name, const std::string& bytes);

}  // namespace breltomi::tests
