#pragma once
// The console of one run: the terminal, the file system, the clock of the
// program's pauses, the screen and channel 2. main_entry builds one and every
// operation that prints, reads keys, writes E.TXT or ends the run is given it.

#include "console/output_file.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace breltomi::console {

struct Console {
  Console(platform::Terminal& terminal, platform::FileSystem& files, platform::Clock& clock);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  platform::Terminal& terminal;
  platform::FileSystem& files;
  // Times the pause before the closing wait.
  platform::Clock& clock;
  Screen screen;
  OutputFile channel_2;
};

// Blanks the text window and the bottom row and homes the cursor; nothing is
// written to a redirected standard output.
void clear_screen(Console& console);

}  // namespace breltomi::console
