#pragma once
// Files through the Windows API. A handle is the C library's descriptor of
// the system's file handle, so that it fits the vocabulary's int.

#include <cstdint>

#include "platform/file_system.h"

namespace breltomi::platform {

class WindowsFileSystem final : public FileSystem {
 public:
  OpenResult open_existing(const std::string& name) override;
  OpenResult create(const std::string& name) override;
  WriteResult write(int handle, const char* data, std::size_t size) override;
  FileStatus truncate_here(int handle) override;
  FileStatus seek_end(int handle) override;
  FileStatus close(int handle) override;
};

// The one place where the system's error codes become FileFaults.
FileFault fault_from_error(std::uint32_t os_error);

}  // namespace breltomi::platform
