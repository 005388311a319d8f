#pragma once

#include "platform/standard_streams.h"
#include "platform/terminal.h"

namespace breltomi::app {

// Sets up the platform services, runs the program on the process's standard
// streams as they were found, and returns its exit status.
int main_entry(const platform::StandardStreams& streams = {});
// The run on `terminal` (main_entry() gives it the process's own terminal).
int main_entry(platform::Terminal& terminal);

}  // namespace breltomi::app
