#include "app/main.h"

#include "app/run_program.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/program_end.h"
#include "music/music.h"
#include "platform/audio_tone.h"
#include "platform/posix_file_system.h"
#include "platform/posix_terminal.h"
#include "platform/steady_tick.h"

namespace breltomi::app {

int main_entry() {
  // Given back when the run has ended, after the music and the console.
  platform::PosixTerminal terminal;
  return main_entry(terminal);
}

int main_entry(platform::Terminal& terminal) {
  // Declared in this order so that they end in reverse: the music falls
  // silent before the console goes.
  platform::PosixFileSystem files;
  console::Console console(terminal, files);
  try {
    // The audio device opens on the tone generator's own thread, so nothing
    // here delays the first prompt.
    platform::SteadyTick tick;
    platform::AudioTone tone;
    music::Music music(tick, tone);
    console.stop_music = &music::stop_music;
    run_program();
  } catch (const console::ProgramEnd& end) {
    console.stop_music = nullptr;
    return end.exit_status;
  }
}

}  // namespace breltomi::app
