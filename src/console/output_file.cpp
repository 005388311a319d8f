#include "console/output_file.h"

namespace breltomi::console {

// Placeholders until the output file lands.
void open_output_file(const std::string&, int) {}
void select_output_file(int) {}
void close_output_file(int) {}
void write_output_byte(OutputFile&, char) {}
void close_all_output_files() {}

}  // namespace breltomi::console
