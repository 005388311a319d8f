/*
 * Queues three tunes in an interpreter, lets a simulated tick play them out, and turns the tone
 * changes it recorded into lengths and divisors.
 */
#include "support/program_tunes.h"

#include "app/tunes.h"
#include "console/console.h"
#include "music/music.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "support/fake_terminal.h"
#include "support/recording_tone.h"
#include "support/simulated_tick.h"

namespace breltomi::tests {

std::vector<TuneEntry> program_tunes() {
  FakeTerminal terminal;
  const std::unique_ptr<platform::FileSystem> files = platform::system_files();
  console::Console console(terminal, *files, platform::system_clock());
  SimulatedTick tick;
  RecordingTone tone;
  music::Music music(tick, tone, console.screen);
  music.play(app::first_tune);
  music.play(app::second_tune);
  music.play(app::third_tune);
  tick.run_until_stopped();
  std::vector<TuneEntry> entries;
  // An entry lasts until the next change: changes at ticks 0, 4 and 6 give lengths 4 and 2. The
  // last change only ends the one before it.
  for (std::size_t i = 0; i + 1 < tone.changes.size(); ++i) {
    entries.push_back({tick_number(tone.changes[i + 1].at) - tick_number(tone.changes[i].at),
                       tone.changes[i].divisor});
  }
  return entries;
}

}  // namespace breltomi::tests
