#pragma once
// An output file's record (E.TXT as channel 2): a 512-byte buffer, its column
// for the print zones, and the old contents cut away at the first write-out.
// The channel numbers are the file statements' (channels.h).

#include <array>
#include <cstddef>
#include <string>

#include "core/source_location.h"
#include "platform/file_system.h"

namespace breltomi::console {

// Channel 2 opened for writing. The program opens no channel for reading, so
// a record keeps no mode and the "Bad file mode" check has nothing to find.
struct OutputFile {
  bool open = false;
  int handle = -1;
  std::array<char, 512> buffer{};
  std::size_t fill = 0;
  // 8-bit output column: 0 after CR, +1 for every byte of code 32 or more.
  int column = 0;
  // An existing file was opened: its old bytes go at the first write-out.
  bool empty_pending = false;
};

// Opens `name` for writing into `file`, creating it where it is missing; an
// existing file's old bytes go at the first write-out. `where` is the caller,
// named in the report of a failure.
void open_output(platform::FileSystem& files, OutputFile& file, const std::string& name,
                 SourceLocation where);
// Hands one byte to the open `file` (used by the print operations). A full
// buffer is written out first.
void write_output_byte(platform::FileSystem& files, OutputFile& file, char byte,
                       SourceLocation where = SourceLocation::current());
// Writes out, positions at the end and closes; the record is dropped whatever
// happens.
void close_output(platform::FileSystem& files, OutputFile& file, SourceLocation where);
// The same without a report: a failure is already being reported or ignored.
void close_output_silently(platform::FileSystem& files, OutputFile& file);

}  // namespace breltomi::console
