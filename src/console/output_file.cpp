#include "console/output_file.h"

#include <optional>

#include "console/errors.h"

namespace breltomi::console {
namespace {

using platform::FileFault;
using platform::FileStatus;

// Faults of the medium or the device, the same whether opening or writing.
std::optional<ErrorCode> medium_error(FileFault fault) {
  switch (fault) {
    case FileFault::locked:
    case FileFault::read_only_media:
      return ErrorCode::permission_denied;
    case FileFault::not_ready:
      return ErrorCode::disk_not_ready;
    case FileFault::bad_media:
      return ErrorCode::disk_media_error;
    case FileFault::no_device:
      return ErrorCode::device_unavailable;
    case FileFault::device_fault:
      return ErrorCode::device_fault;
    case FileFault::io_error:
      return ErrorCode::device_io_error;
    default:
      return std::nullopt;
  }
}

// A refusal to open or create the file.
ErrorCode open_error(FileFault fault) {
  if (auto medium = medium_error(fault)) return *medium;
  switch (fault) {
    case FileFault::not_found:
    case FileFault::path_not_found:
      return ErrorCode::path_not_found;
    case FileFault::access_denied:
      return ErrorCode::path_file_access_error;
    default:
      // Too many files, a directory without room for the entry, any other refusal.
      return ErrorCode::too_many_files;
  }
}

// A failure of a write-out, the cut, the seek or the close.
ErrorCode write_error(FileFault fault) {
  if (auto medium = medium_error(fault)) return *medium;
  return fault == FileFault::no_space ? ErrorCode::disk_full : ErrorCode::path_file_access_error;
}

// Drops the record and gives the handle back; errors of the close are not
// looked at, since a failure is already being reported or ignored.
void discard(platform::FileSystem& files, OutputFile& file) {
  if (file.handle >= 0) files.close(file.handle);
  file = OutputFile{};
}

// Cuts away the old contents on the first call, then writes the buffer. Returns
// the error it met, leaving the file open.
std::optional<ErrorCode> write_out(platform::FileSystem& files, OutputFile& file) {
  if (file.empty_pending) {
    file.empty_pending = false;
    FileStatus cut = files.truncate_here(file.handle);
    if (!cut.ok()) return write_error(cut.fault);
  }
  if (file.fill != 0) {
    const std::size_t size = file.fill;
    platform::WriteResult w = files.write(file.handle, file.buffer.data(), size);
    file.fill = 0;
    if (!w.status.ok()) return write_error(w.status.fault);
    if (w.written < size) return ErrorCode::disk_full;
  }
  return std::nullopt;
}

// Write-out, position at the end, close. The record is dropped whatever happens.
std::optional<ErrorCode> finish(platform::FileSystem& files, OutputFile& file) {
  std::optional<ErrorCode> error = write_out(files, file);
  if (!error) {
    FileStatus at_end = files.seek_end(file.handle);
    if (!at_end.ok()) error = write_error(at_end.fault);
  }
  if (error) {
    discard(files, file);
    return error;
  }
  FileStatus closed = files.close(file.handle);
  file = OutputFile{};
  if (!closed.ok()) return write_error(closed.fault);
  return std::nullopt;
}

}  // namespace

void open_output(platform::FileSystem& files, OutputFile& file, const std::string& name,
                 SourceLocation where) {
  platform::OpenResult opened = files.open_existing(name);
  bool existing = opened.status.ok();
  if (opened.status.fault == FileFault::not_found) {
    opened = files.create(name);
    existing = false;
  }
  if (!opened.status.ok()) fatal_error(open_error(opened.status.fault), where);

  file = OutputFile{};
  file.open = true;
  file.handle = opened.handle;
  file.empty_pending = existing;
}

void write_output_byte(platform::FileSystem& files, OutputFile& file, char byte,
                       SourceLocation where) {
  if (!file.open) fatal_error(ErrorCode::bad_file_name_or_number, where);
  if (file.fill == file.buffer.size()) {
    if (std::optional<ErrorCode> error = write_out(files, file)) {
      discard(files, file);
      fatal_error(*error, where);
    }
  }
  file.buffer[file.fill++] = byte;
  const auto code = static_cast<unsigned char>(byte);
  if (code == '\r') {
    file.column = 0;
  } else if (code >= 32) {
    file.column = (file.column + 1) & 0xFF;
  }
}

void close_output(platform::FileSystem& files, OutputFile& file, SourceLocation where) {
  if (std::optional<ErrorCode> error = finish(files, file)) fatal_error(*error, where);
}

void close_output_silently(platform::FileSystem& files, OutputFile& file) {
  finish(files, file);
}

}  // namespace breltomi::console
