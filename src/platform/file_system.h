#pragma once
// The few file operations the output file needs, with the system's errors
// sorted into a small vocabulary.

#include <cstddef>
#include <memory>
#include <string>

namespace breltomi::platform {

enum class FileFault {
  none,
  not_found,        // no such file (the directory exists)
  path_not_found,   // a directory of the path does not exist
  access_denied,    // may not be written: read-only file, a directory, no right of access
  locked,           // a lock or sharing violation
  read_only_media,  // a read-only file system
  too_many_files,   // no more descriptors, or the directory cannot take a new entry
  no_space,         // the medium is full
  not_ready,
  bad_media,
  no_device,
  device_fault,
  io_error,
  other,
};

struct FileStatus {
  FileFault fault = FileFault::none;
  bool ok() const { return fault == FileFault::none; }
};

struct OpenResult {
  int handle = -1;
  FileStatus status;
};

struct WriteResult {
  std::size_t written = 0;
  FileStatus status;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for writing only, without cutting it; not_found when absent.
  virtual OpenResult open_existing(const std::string& name) = 0;
  // Creates a new empty file with ordinary permissions (0666 less the umask).
  virtual OpenResult create(const std::string& name) = 0;
  // Writes the bytes; written < size with status ok means the medium took no more.
  virtual WriteResult write(int handle, const char* data, std::size_t size) = 0;
  // Cuts the file at its current position.
  virtual FileStatus truncate_here(int handle) = 0;
  virtual FileStatus seek_end(int handle) = 0;
  virtual FileStatus close(int handle) = 0;
};

// The files of the system's current directory.
std::unique_ptr<FileSystem> system_files();

}  // namespace breltomi::platform
