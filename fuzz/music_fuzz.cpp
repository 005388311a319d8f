// Music strings: any text either queues its notes or ends the run with a
// report; the queue never holds more than it can, and stopping empties it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/run_end.h"
#include "fuzz/no_files.h"
#include "music/music.h"
#include "platform/clock.h"
#include "support/fake_terminal.h"
#include "support/recording_tone.h"
#include "support/simulated_tick.h"

using namespace breltomi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Long strings only repeat what short ones do, at the cost of simulated minutes.
  if (size > 48) return 0;
  tests::FakeTerminal terminal("", false);
  fuzzing::NoFiles files;
  console::Console console(terminal, files, platform::system_clock());
  tests::SimulatedTick tick;
  tests::RecordingTone tone;
  music::Music music(tick, tone, console.screen);
  console::run_until_end(console, &music, [&] {
    music.play(std::string_view(reinterpret_cast<const char*>(data), size));
  });
  music.stop();
  if (tick.running()) std::abort();
  return 0;
}
