// A foreground call on the real tick returns where the busy test turns: in the
// last tick of the note before the final tone, before that note's gap. The
// program's wait lands in the middle of that tick, so the moment does not
// depend on how the two threads' wake-ups fall.
//
// On a loaded machine a thread can be kept off the processor for longer than
// half a tick; a round in which the scheduler provably did that (the program
// thread waited on the run queue, or the tick ran late) proves nothing and is
// played again. Every undisturbed round must return at the right moment.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>

#include "app/tunes.h"
#include "console/console.h"
#include "music/music.h"
#include "platform/clock.h"
#include "platform/posix/posix_file_system.h"
#include "platform/steady_tick.h"
#include "support/child_process.h"
#include "support/fake_terminal.h"

namespace breltomi::tests {
namespace {

using platform::Nanoseconds;

Nanoseconds steady_now() {
  return std::chrono::duration_cast<Nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// Counts the changes the tick gives the tone generator, and the most any of
// them came after its tick was due.
class CountingTone final : public platform::ToneGenerator {
 public:
  void sound(std::uint16_t, Nanoseconds at, Nanoseconds) override { note(at); }
  void silence(Nanoseconds at) override { note(at); }
  std::atomic<int> changes{0};
  std::atomic<std::int64_t> worst_lateness_ns{0};

 private:
  void note(Nanoseconds at) {
    worst_lateness_ns = std::max(worst_lateness_ns.load(), (steady_now() - at).count());
    ++changes;
  }
};

// Time this thread and the tick's have spent runnable but waiting for a
// processor, from the scheduler's own accounting: either one kept waiting
// can move the return by a tick.
std::int64_t run_queue_wait_ns() {
  std::ifstream schedstat("/proc/thread-self/schedstat");
  std::int64_t on_cpu = 0;
  std::int64_t waiting = 0;
  schedstat >> on_cpu >> waiting;
  for (const pid_t tick : thread_ids(::getpid(), "breltomi tick")) {
    waiting += thread_runs(::getpid(), tick).waiting_ns;
  }
  return waiting;
}

TEST(ForegroundReturn, InTheLastTickOfTheNoteBeforeTheFinalTone) {
  FakeTerminal terminal;
  platform::PosixFileSystem files;
  console::Console console(terminal, files, platform::system_clock());
  CountingTone tone;
  platform::SteadyTick tick;
  music::Music music(tick, tone, console.screen);
  // Half a tick: the margin the wait has on either side.
  const std::int64_t margin_ns = platform::tick_offset(1).count() / 2;
  int undisturbed = 0;
  for (int round = 0; round < 40 && undisturbed < 5; ++round) {
    SCOPED_TRACE(round);
    tone.changes = 0;
    tone.worst_lateness_ns = 0;
    const std::int64_t waited_before = run_queue_wait_ns();
    // B, C, D and a final half note C, each a tone and a gap.
    music.play(app::third_tune);
    const int changes = tone.changes;
    const std::uint16_t left = music.queue.ticks_left();
    const bool disturbed =
        run_queue_wait_ns() - waited_before > margin_ns / 2 || tone.worst_lateness_ns > margin_ns;
    music.stop();
    if (disturbed) continue;
    ++undisturbed;
    // B, its gap, C, its gap and D have started; D's gap has not.
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(left, 1);
  }
  EXPECT_EQ(undisturbed, 5) << "the machine disturbed nearly every round";
}

}  // namespace
}  // namespace breltomi::tests
