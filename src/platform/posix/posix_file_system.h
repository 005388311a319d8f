#pragma once
// Files through the POSIX calls.

#include "platform/file_system.h"

namespace breltomi::platform {

class PosixFileSystem final : public FileSystem {
 public:
  OpenResult open_existing(const std::string& name) override;
  OpenResult create(const std::string& name) override;
  WriteResult write(int handle, const char* data, std::size_t size) override;
  FileStatus truncate_here(int handle) override;
  FileStatus seek_end(int handle) override;
  FileStatus close(int handle) override;
};

// The one place where the system's error numbers become FileFaults.
FileFault fault_from_errno(int os_error);

}  // namespace breltomi::platform
