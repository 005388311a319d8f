#pragma once
// The file statements of channels 1-255 on the console's records. Only
// channel 2 has a record (the console's channel_2), so opening any other
// channel is refused as a bad number. `where` is the caller, named in the
// report of a failure.

#include <string>

#include "core/source_location.h"

namespace breltomi::console {

struct Console;

void open_output_file(Console& console, const std::string& name, int channel,
                      SourceLocation where = SourceLocation::current());
void select_output_file(Console& console, int channel,
                        SourceLocation where = SourceLocation::current());
// Writes out and closes the channel; a channel that is not open is passed over.
void close_output_file(Console& console, int channel,
                       SourceLocation where = SourceLocation::current());
// Writes out and closes every open channel; silent. Used at the end of a run.
void close_all_output_files(Console& console);

}  // namespace breltomi::console
