/*
 * Exercises the ring that hands tones and gaps from the code queueing music to the code playing
 * it. The first tests drive both ends from a single thread, so each count can be checked right
 * after an add or a take; the last puts the two ends on separate threads. Adding and starting are
 * separate steps: try_add stores an entry, while mark_running returns true just when the queue was
 * not already running, and a take that finds nothing clears that state again.
 */
#include "music/queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/run_end.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "support/fake_terminal.h"

namespace breltomi::tests {
namespace {

using music::EntryKind;
using music::MusicEntry;
using music::MusicQueue;

TEST(MusicQueue, HoldsThirtyEightEntries) {
  MusicQueue queue;
  int added = 0;
  while (queue.try_add({EntryKind::gap, 1, 18})) ++added;
  // At 5 bytes an entry, 38 entries fill 190 of the ring's 192 bytes and a 39th would need 195.
  // One take therefore makes room for exactly one more.
  EXPECT_EQ(added, 38);
  EXPECT_EQ(queue.bytes_used(), 190);
  MusicEntry taken;
  ASSERT_EQ(queue.take(taken), MusicQueue::Take::taken);
  EXPECT_TRUE(queue.try_add({EntryKind::gap, 1, 18}));
  EXPECT_FALSE(queue.try_add({EntryKind::gap, 1, 18}));
}

TEST(MusicQueue, KeepsEntriesInOrderAcrossTheEndOfTheRing) {
  MusicQueue queue;
  // 192 bytes is no multiple of 5, so entries straddle the ring's end.
  for (int i = 0; i < 200; ++i) {
    // The high byte of ticks stays 0xAB while the low byte counts up, so swapped or misplaced
    // bytes show. The largest divisor, 199 * 257 = 51143, still fits 16 bits.
    const MusicEntry entry{i % 3 == 0 ? EntryKind::gap : EntryKind::tone,
                           static_cast<std::uint16_t>(0xAB00 + i),
                           static_cast<std::uint16_t>(i * 257)};
    ASSERT_TRUE(queue.try_add(entry));
    ASSERT_TRUE(queue.try_add({EntryKind::tone, 7, 9}));
    MusicEntry taken;
    ASSERT_EQ(queue.take(taken), MusicQueue::Take::taken);
    EXPECT_EQ(taken, entry) << i;
    // Removes the filler entry, so each round ends with an empty ring after moving 10 bytes
    // through it.
    ASSERT_EQ(queue.take(taken), MusicQueue::Take::taken);
  }
  EXPECT_EQ(queue.bytes_used(), 0);
}

TEST(MusicQueue, CountsTonesButNotGaps) {
  MusicQueue queue;
  queue.try_add({EntryKind::tone, 262, 1139});
  queue.try_add({EntryKind::gap, 37, 18});
  queue.try_add({EntryKind::tone, 300, 18});
  EXPECT_EQ(queue.tones_waiting(), 2);
  EXPECT_TRUE(queue.busy());
  MusicEntry taken;
  queue.take(taken);
  EXPECT_EQ(queue.tones_waiting(), 1);
  // The taken entry sounds now: its ticks are the ticks left.
  EXPECT_EQ(queue.ticks_left(), 262);
  EXPECT_TRUE(queue.busy());
  // With one tone waiting, the ticks left decide: 1 is no longer busy, 2 still is.
  queue.set_ticks_left(1);
  EXPECT_FALSE(queue.busy());
  queue.set_ticks_left(2);
  EXPECT_TRUE(queue.busy());
}

TEST(MusicQueue, TakingFromAnEmptyQueueStopsIt) {
  MusicQueue queue;
  EXPECT_TRUE(queue.mark_running());
  EXPECT_FALSE(queue.mark_running());
  queue.try_add({EntryKind::tone, 1, 100});
  MusicEntry taken;
  EXPECT_EQ(queue.take(taken), MusicQueue::Take::taken);
  EXPECT_TRUE(queue.running());
  EXPECT_EQ(queue.take(taken), MusicQueue::Take::stopped);
  EXPECT_FALSE(queue.running());
  // True again because the empty take above cleared the running state.
  EXPECT_TRUE(queue.mark_running());
}

TEST(MusicQueue, NoStorageEndsTheRunWithOutOfMemory) {
  FakeTerminal terminal;
  const std::unique_ptr<platform::FileSystem> files = platform::system_files();
  console::Console console(terminal, *files, platform::system_clock());
  try {
    MusicQueue queue(nullptr);
    ADD_FAILURE() << "the run went on";
  } catch (const console::RunEnd& end) {
    EXPECT_EQ(console::end_run(console, nullptr, end), 0);
  }
  // The start-up form: no location.
  EXPECT_EQ(terminal.output, "\r\nOut of memory\r\n");
}

// The producer adds numbered entries as fast as it can while a consumer
// thread takes them: every entry arrives once, in order, with its counts.
TEST(MusicQueue, ProducerAndConsumerThreadsAgree) {
  MusicQueue queue;
  constexpr int count = 200000;
  std::atomic<bool> failed{false};
  std::thread consumer([&] {
    MusicEntry entry;
    for (int expected = 0; expected < count;) {
      if (queue.take(entry) == MusicQueue::Take::stopped) {
        queue.mark_running();
        std::this_thread::yield();  // let the producer in on a busy machine
        continue;
      }
      const auto kind = expected % 2 == 0 ? EntryKind::tone : EntryKind::gap;
      // The entry number is split over two fields: 70000 arrives as ticks 4464 and divisor 1, and
      // being even it must be a tone.
      if (entry.ticks != (expected & 0xFFFF) || entry.divisor != (expected >> 16) ||
          entry.kind != kind || queue.tones_waiting() > MusicQueue::capacity) {
        // Only a flag is set, and expected still advances; leaving the loop early would strand the
        // producer retrying on a full ring.
        failed = true;
      }
      queue.set_ticks_left(entry.ticks);
      ++expected;
    }
  });
  for (int i = 0; i < count;) {
    const MusicEntry entry{i % 2 == 0 ? EntryKind::tone : EntryKind::gap,
                           static_cast<std::uint16_t>(i & 0xFFFF),
                           static_cast<std::uint16_t>(i >> 16)};
    // The index moves on only after a successful add, so a full ring retries the same entry.
    if (queue.try_add(entry)) {
      ++i;
    } else {
      std::this_thread::yield();
    }
    (void)queue.busy();
  }
  // The final counts are steady only once the consumer has finished.
  consumer.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(queue.bytes_used(), 0);
  EXPECT_EQ(queue.tones_waiting(), 0);
}

}  // namespace
}  // namespace breltomi::tests
