#pragma once
// The output file E.TXT as channel 2: a 512-byte buffer, its column for the
// print zones, and the old contents cut away at the first write-out.

#include <array>
#include <cstddef>
#include <string>

namespace breltomi::console {

struct OutputFile {
  bool open = false;
  int channel = 0;
  std::string name;
  int handle = -1;
  std::array<char, 512> buffer{};
  std::size_t fill = 0;
  int column = 0;
  bool empty_pending = false;
};

void open_output_file(const std::string& name, int channel);
void select_output_file(int channel);
void close_output_file(int channel);
// Hands one byte to the open channel (used by the print operations).
void write_output_byte(OutputFile& file, char byte);
// Writes out and closes every open channel; silent. Used at the end of a run.
void close_all_output_files();

}  // namespace breltomi::console
