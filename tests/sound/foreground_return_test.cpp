// A foreground call on the real tick returns where the busy test turns: in the
// last tick of the note before the final tone, before that note's gap. The
// program's wait lands in the middle of that tick, so the moment does not
// depend on how the two threads' wake-ups fall.

#include <gtest/gtest.h>

#include <atomic>

#include "console/console.h"
#include "music/music.h"
#include "platform/posix_file_system.h"
#include "platform/steady_tick.h"
#include "support/fake_terminal.h"

namespace breltomi::testing {
namespace {

// Counts the changes the tick gives the tone generator.
class CountingTone final : public platform::ToneGenerator {
 public:
  void sound(std::uint16_t, platform::Nanoseconds) override { ++changes; }
  void silence(platform::Nanoseconds) override { ++changes; }
  std::atomic<int> changes{0};
};

TEST(ForegroundReturn, InTheLastTickOfTheNoteBeforeTheFinalTone) {
  FakeTerminal terminal;
  platform::PosixFileSystem files;
  console::Console console(terminal, files);
  CountingTone tone;
  platform::SteadyTick tick;
  music::Music music(tick, tone);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    tone.changes = 0;
    // B, C, D and a final half note C, each a tone and a gap.
    music::play_music("mfo3bo4cdl2cl4");
    // B, its gap, C, its gap and D have started; D's gap has not.
    EXPECT_EQ(tone.changes, 5);
    EXPECT_EQ(music.queue.ticks_left(), 1);
    music::stop_music();
  }
}

}  // namespace
}  // namespace breltomi::testing
