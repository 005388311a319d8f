#include "support/program_tunes.h"

#include "console/console.h"
#include "music/music.h"
#include "platform/posix_file_system.h"
#include "support/fake_terminal.h"
#include "support/recording_tone.h"
#include "support/simulated_tick.h"

namespace breltomi::tests {

std::vector<TuneEntry> program_tunes() {
  FakeTerminal terminal;
  platform::PosixFileSystem files;
  console::Console console(terminal, files);
  SimulatedTick tick;
  RecordingTone tone;
  music::Music music(tick, tone);
  music::play_music("mbo4cccl2el4o3bgeafdfal2gl4");
  music::play_music("mfo3dedego4co3bo4cdc");
  music::play_music("mfo3bo4cdl2cl4");
  tick.run_until_stopped();
  std::vector<TuneEntry> entries;
  for (std::size_t i = 0; i + 1 < tone.changes.size(); ++i) {
    entries.push_back({tick_number(tone.changes[i + 1].at) - tick_number(tone.changes[i].at),
                       tone.changes[i].divisor});
  }
  return entries;
}

}  // namespace breltomi::tests
