/*
 * Counts each file operation by logging its name, then passes it to the real file system unless it
 * is the chosen one. fail_call() and short_write_on_call() share one target, so arming either
 * replaces the other.
 */
#include "support/faulty_file_system.h"

namespace breltomi::tests {

using platform::FileStatus;

void FaultyFileSystem::fail_call(int n, platform::FileFault fault) {
  // With 3 calls logged and n = 1 the target is 4, which next() meets after adding the fourth
  // name.
  fail_at_ = static_cast<int>(calls.size()) + n;
  fault_ = {fault};
  short_write_ = false;
}

void FaultyFileSystem::short_write_on_call(int n, std::size_t bytes) {
  fail_at_ = static_cast<int>(calls.size()) + n;
  fault_ = {};
  short_write_ = true;
  short_bytes_ = bytes;
}

bool FaultyFileSystem::next(const char* name) {
  calls.emplace_back(name);
  return static_cast<int>(calls.size()) == fail_at_;
}

platform::OpenResult FaultyFileSystem::open_existing(const std::string& name) {
  if (next("open_existing")) return {-1, fault_};
  return real_.open_existing(name);
}

platform::OpenResult FaultyFileSystem::create(const std::string& name) {
  if (next("create")) return {-1, fault_};
  return real_.create(name);
}

platform::WriteResult FaultyFileSystem::write(int handle, const char* data, std::size_t size) {
  if (next("write")) {
    if (!short_write_) return {0, fault_};
    // With short_bytes_ 3, a 10 byte write hands on 3 and reports the count the real system took,
    // with an empty fault.
    platform::WriteResult part =
        real_.write(handle, data, short_bytes_ < size ? short_bytes_ : size);
    return {part.written, {}};
  }
  return real_.write(handle, data, size);
}

FileStatus FaultyFileSystem::truncate_here(int handle) {
  if (next("truncate_here")) return fault_;
  return real_.truncate_here(handle);
}

FileStatus FaultyFileSystem::seek_end(int handle) {
  if (next("seek_end")) return fault_;
  return real_.seek_end(handle);
}

FileStatus FaultyFileSystem::close(int handle) {
  const bool fail = next("close");
  FileStatus real = real_.close(handle);
  return fail ? fault_ : real;
}

}  // namespace breltomi::tests
