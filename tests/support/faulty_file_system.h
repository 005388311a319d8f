#pragma once
// A file system that passes every call to a real one, except the call chosen
// to fail: that one reports the chosen fault instead of reaching the system.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace breltomi::tests {

class FaultyFileSystem final : public platform::FileSystem {
 public:
  explicit FaultyFileSystem(platform::FileSystem& real) : real_(real) {}

  // The nth call from now (1 = the next one) fails with `fault`. A failing
  // close still gives the handle back to the real system.
  void fail_call(int n, platform::FileFault fault);
  // The nth call from now, which must be a write, hands only `bytes` of its
  // data on and reports success: a medium that took no more.
  void short_write_on_call(int n, std::size_t bytes);

  platform::OpenResult open_existing(const std::string& name) override;
  platform::OpenResult create(const std::string& name) override;
  platform::WriteResult write(int handle, const char* data, std::size_t size) override;
  platform::FileStatus truncate_here(int handle) override;
  platform::FileStatus seek_end(int handle) override;
  platform::FileStatus close(int handle) override;

  // The operations called so far, by name ("open_existing", "write", ...).
  std::vector<std::string> calls;

 private:
  // Counts the call; true when it is the one to fail.
  bool next(const char* name);

  platform::FileSystem& real_;
  int fail_at_ = 0;
  platform::FileStatus fault_;
  bool short_write_ = false;
  std::size_t short_bytes_ = 0;
};

}  // namespace breltomi::tests
