#pragma once
// The output file E.TXT as channel 2: a 512-byte buffer, its column for the
// print zones, and the old contents cut away at the first write-out.

#include <array>
#include <cstddef>
#include <string>

#include "core/source_location.h"
#include "platform/file_system.h"

namespace breltomi::console {

struct Console;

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

// The file operations of channels 1-255. Only channel 2 has a record (the
// console's channel_2), so opening any other channel is refused as a bad
// number. `where` is the caller, named in the report of a failure.
void open_output_file(Console& console, const std::string& name, int channel,
                      SourceLocation where = SourceLocation::current());
void select_output_file(Console& console, int channel,
                        SourceLocation where = SourceLocation::current());
// Writes out and closes the channel; a channel that is not open is passed over.
void close_output_file(Console& console, int channel,
                       SourceLocation where = SourceLocation::current());
// Hands one byte to the open `file` (used by the print operations). A full
// buffer is written out first.
void write_output_byte(platform::FileSystem& files, OutputFile& file, char byte,
                       SourceLocation where = SourceLocation::current());
// Writes out and closes every open channel; silent. Used at the end of a run.
void close_all_output_files(Console& console);

}  // namespace breltomi::console
