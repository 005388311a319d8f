#include "app/main.h"

#include "app/run_program.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/run_end.h"
#include "music/music.h"
#include "platform/audio_tone.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/posix_terminal.h"
#include "platform/steady_tick.h"

namespace breltomi::app {

int main_entry(const platform::StandardStreams& streams) {
  // Given back when the run has ended, after the music and the console.
  platform::PosixTerminal terminal(streams.output_closed);
  return main_entry(terminal);
}

int main_entry(platform::Terminal& terminal) {
  platform::PosixFileSystem files;
  console::Console console(terminal, files, platform::system_clock());
  try {
    // The audio device opens on the tone generator's own thread, so nothing
    // here delays the first prompt.
    platform::SteadyTick tick;
    platform::AudioTone tone;
    music::Music music(tick, tone, console.screen);
    return console::run_until_end(console, &music, [&] { run_program(console, music); });
  } catch (const console::RunEnd& at_start) {
    // The note queue failed: nothing plays yet.
    return console::end_run(console, nullptr, at_start);
  }
}

}  // namespace breltomi::app
