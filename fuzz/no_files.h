#pragma once
// A file system that is never used: the fuzzed code opens no file.

#include "platform/file_system.h"

namespace breltomi::fuzzing {

class NoFiles final : public platform::FileSystem {
 public:
  platform::OpenResult open_existing(const std::string&) override { return {}; }
  platform::OpenResult create(const std::string&) override { return {}; }
  platform::WriteResult write(int, const char*, std::size_t) override { return {}; }
  platform::FileStatus truncate_here(int) override { return {}; }
  platform::FileStatus seek_end(int) override { return {}; }
  platform::FileStatus close(int) override { return {}; }
};

}  // namespace breltomi::fuzzing
