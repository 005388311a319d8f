#include "platform/steady_tick.h"

#include <gtest/gtest.h>

#include <time.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;
using platform::Nanoseconds;
using platform::SteadyTick;
using platform::tick_offset;

Nanoseconds steady_now() {
  return std::chrono::duration_cast<Nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// Counts ticks, keeps their due times and the moments they ran, and stops
// itself after `limit` ticks. Installs itself as the tick's handler.
class TickLog final : public platform::TickHandler {
 public:
  explicit TickLog(SteadyTick& tick_, int limit_ = 1 << 30) : tick(&tick_), limit(limit_) {
    tick->set_handler(this);
  }

  SteadyTick* tick;
  int limit;
  std::atomic<int> count{0};
  std::atomic<bool> inside{false};
  std::atomic<bool> stopped_itself{false};
  std::atomic<std::chrono::milliseconds> work{std::chrono::milliseconds(0)};
  std::vector<Nanoseconds> due = std::vector<Nanoseconds>(4096);
  std::vector<Nanoseconds> ran = std::vector<Nanoseconds>(4096);

  std::int64_t on_tick(Nanoseconds at, std::int64_t) override {
    inside = true;
    const int n = count.load();
    if (n < 4096) {
      due[n] = at;
      ran[n] = steady_now();
    }
    if (n + 1 == limit) {
      tick->stop_from_tick();
      stopped_itself = true;
    }
    std::this_thread::sleep_for(work.load());
    if (n == stall_call) std::this_thread::sleep_for(stall_for);
    count = n + 1;
    inside = false;
    return skip;
  }
  // Ticks the handler asks to pass before its next call.
  std::int64_t skip = 1;
  // A call that takes `stall_for` longer, as a stalled process would.
  int stall_call = -1;
  std::chrono::milliseconds stall_for{0};
};

TEST(SteadyTick, TicksFallOnTheirScheduleWithoutDrift) {
  SteadyTick tick;
  TickLog log(tick, 600);
  const Nanoseconds started = steady_now();
  tick.start();
  while (log.count < 600) std::this_thread::sleep_for(5ms);
  // Room for about 17 more ticks, which would show in the count.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(log.count, 600) << "the tick went on after stopping itself";
  EXPECT_FALSE(tick.running());

  EXPECT_GE(log.due[0], started);
  for (int n = 0; n < 600; ++n) {
    ASSERT_EQ(log.due[n] - log.due[0], tick_offset(n)) << n;
    ASSERT_GE(log.ran[n], log.due[n]) << "tick " << n << " ran early";
  }
  // 600 ticks are 1.0298 s; the last one runs close to its time.
  EXPECT_LT(log.ran[599] - log.due[599], 50ms);
}

TEST(SteadyTick, TicksTheHandlerSkipsAreNotRunButStillCounted) {
  SteadyTick tick;
  TickLog log(tick, 20);
  log.skip = 7;
  tick.start();
  while (log.count < 20) std::this_thread::sleep_for(5ms);
  for (int n = 0; n < 20; ++n) {
    // Call n falls on tick 7n of the schedule, so the last one, n = 19, is due 133 ticks after the
    // first.
    ASSERT_EQ(log.due[n] - log.due[0], tick_offset(7 * n)) << n;
    ASSERT_GE(log.ran[n], log.due[n]) << "call " << n << " ran early";
  }
}

// Held up for 100 ms, the tick catches up on the ticks that came due while it
// runs on the clock alone; on a clock with a slack (a stream plays), what it
// is late by beyond the slack is lost time, and the ticks after it keep their
// spacing, later.
TEST(SteadyTick, ALateTickCatchesUpOrLosesTheTimeBeyondTheSlack) {
  for (const bool slack : {false, true}) {
    SCOPED_TRACE(slack ? "slack 5 ms" : "no slack");
    platform::SoundClock clock;
    if (slack) clock.set_slack(5ms);
    SteadyTick tick(clock);
    TickLog log(tick, 80);
    log.stall_call = 10;
    log.stall_for = 100ms;
    tick.start();
    while (log.count < 80) std::this_thread::sleep_for(5ms);
    // 100 ms is 58 ticks: caught up, the next ones run at once; with the
    // slack, only those within it do.
    if (slack) {
      EXPECT_GT(clock.lost(), 90ms);
      EXPECT_LE(clock.lost(), 100ms);
      // Tick 25 is due, on the steady clock, 14 ticks after the stalled call
      // came back, less the slack (a tick more for rounding); a thread that
      // wakes late only adds to it.
      EXPECT_GE(log.ran[25] - log.ran[10], 100ms + tick_offset(13) - 5ms);
      // On the clock, the calls keep their schedule.
      EXPECT_EQ(log.due[79] - log.due[0], tick_offset(79));
    } else {
      EXPECT_EQ(clock.lost(), 0ms);
      EXPECT_LT(log.ran[16] - log.ran[11], tick_offset(2));
    }
  }
}

TEST(SteadyTick, TickOffsetsAreExact) {
  EXPECT_EQ(tick_offset(0), Nanoseconds(0));
  EXPECT_EQ(tick_offset(1), Nanoseconds(1716421));        // 2048 / 1193180 s
  EXPECT_EQ(tick_offset(4489), Nanoseconds(7705016845));  // the first tune: 7.705 s
  // Exactly 2048 s. Adding up single steps of 1716421 ns, each cut short by about 0.66 ns, would
  // end 791220 ns below this.
  EXPECT_EQ(tick_offset(1193180), Nanoseconds(2048000000000));
  EXPECT_EQ(tick_offset(1193181) - tick_offset(1193180), tick_offset(1));
}

TEST(SteadyTick, StopFromTheProgramHoldsTheTickOff) {
  SteadyTick tick;
  TickLog log(tick);
  log.work = 1ms;
  tick.start();
  std::this_thread::sleep_for(30ms);
  tick.stop();
  EXPECT_FALSE(log.inside) << "stop returned while a tick was under way";
  const int stopped_at = log.count;
  EXPECT_GT(stopped_at, 5);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(log.count, stopped_at);
  EXPECT_FALSE(tick.running());
}

TEST(SteadyTick, StartingAgainBeginsANewSchedule) {
  SteadyTick tick;
  TickLog log(tick);
  tick.start();
  std::this_thread::sleep_for(20ms);
  tick.stop();
  std::this_thread::sleep_for(20ms);
  const int first_run = log.count;
  const Nanoseconds restarted = steady_now();
  tick.start();
  while (log.count < first_run + 10) std::this_thread::sleep_for(1ms);
  tick.stop();
  // Ticks that would have fallen in the pause are not made up: the schedule counts from the new
  // start.
  EXPECT_GE(log.due[first_run], restarted);
  EXPECT_LT(log.due[first_run] - restarted, 5ms);
  EXPECT_EQ(log.due[first_run + 9] - log.due[first_run], tick_offset(9));
}

// The handler stops the tick and is still busy when the program starts it
// again: the new start wins over the old stop.
TEST(SteadyTick, StartWhileTheStoppingTickFinishesIsNotLost) {
  SteadyTick tick;
  TickLog log(tick, 3);
  log.work = 20ms;
  tick.start();
  while (!log.stopped_itself) std::this_thread::yield();
  tick.start();
  log.work = 0ms;
  while (log.count < 20) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(tick.running());
  tick.stop();
}

// The process's processor time (std::clock() is the wall clock's on Windows).
double processor_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(SteadyTick, ParkedTickUsesNoProcessor) {
  SteadyTick tick;
  TickLog log(tick);
  tick.start();
  std::this_thread::sleep_for(10ms);
  tick.stop();
  const double before = processor_seconds();
  std::this_thread::sleep_for(200ms);
  const double cpu_seconds = processor_seconds() - before;
  EXPECT_LT(cpu_seconds, 0.02);
}

}  // namespace
}  // namespace breltomi::tests
