#pragma once

#include "platform/terminal.h"

namespace breltomi::app {

// Sets up the platform services, runs the program and returns its exit status.
int main_entry();
// The run on `terminal` (main_entry() gives it the process's own terminal).
int main_entry(platform::Terminal& terminal);

}  // namespace breltomi::app
