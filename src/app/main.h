#pragma once

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"
#include "platform/tick_source.h"
#include "platform/tone_generator.h"

namespace breltomi::app {

// What a run works with. The program's are the system's own, built by
// main_entry(Terminal&); tests hand in a tick, a tone and a clock that do not
// wait, and the rest of the wiring runs as in the program.
struct RunServices {
  platform::Terminal& terminal;
  platform::FileSystem& files;
  // The clock of the program's own pauses.
  platform::Clock& clock;
  // The music's tick, and the tone generator it drives.
  platform::TickSource& tick;
  platform::ToneGenerator& tone;
};

// Sets up the platform services, runs the program on the process's standard
// streams as they were found, and returns its exit status.
int main_entry(const platform::StandardStreams& streams = {});
// The run on `terminal` with the system's services (main_entry() gives it the
// process's own terminal).
int main_entry(platform::Terminal& terminal);
// The run on `services`.
int main_entry(const RunServices& services);

}  // namespace breltomi::app
