#pragma once
// The console of one run: the terminal, the file system, the screen and
// channel 2. One is installed for the whole run (and for each test that needs
// one); the console operations reach it through console().

#include "console/output_file.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace breltomi::console {

struct Console {
  Console(platform::Terminal& terminal, platform::FileSystem& files);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  platform::Terminal& terminal;
  platform::FileSystem& files;
  Screen screen;
  OutputFile channel_2;
  // Silences the music at the end of a run; set by whoever starts the music.
  void (*stop_music)() = nullptr;
  // Times the pause before the closing wait.
  platform::Clock* clock = &platform::system_clock();

 private:
  Console* previous_ = nullptr;
};

// The installed console. Constructing a Console installs it; destroying it
// puts back the one that was installed before.
Console& console();
// The installed console, or nullptr when there is none.
Console* installed_console();

}  // namespace breltomi::console
