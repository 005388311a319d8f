#pragma once
// The note queue: a ring of 5-byte entries between Music::play (the one
// producer) and the tick (the one consumer).
//
// The write position, the bytes in use, the tones waiting and the running
// flag live together in one atomic word, so adding or taking an entry is one
// compare-and-swap: the tick sees an entry together with its counts, and it
// cannot find the queue empty and stop in the very moment an entry is added.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace breltomi::music {

enum class EntryKind : std::uint8_t { gap = 0, tone = 1 };

struct MusicEntry {
  EntryKind kind = EntryKind::tone;  // a note or a rest is a tone; the silent end of a note a gap
  std::uint16_t ticks = 0;
  std::uint16_t divisor = 0;  // tone generator divisor; 18 for rests and gaps

  friend bool operator==(const MusicEntry&, const MusicEntry&) = default;
};

class MusicQueue {
 public:
  static constexpr int block_bytes = 256;  // reserved at start
  static constexpr int ring_bytes = 192;   // of it used by the ring
  static constexpr int entry_bytes = 5;
  // An entry is taken only while at most this many bytes are in use: 38 fit.
  static constexpr int accept_limit = 187;
  static constexpr int capacity = accept_limit / entry_bytes + 1;

  // The queue's block from the heap; empty when there is no room for it.
  static std::unique_ptr<std::byte[]> reserve_storage();

  // Takes the block reserved for the ring; ends the run with "Out of memory"
  // when there is none.
  explicit MusicQueue(std::unique_ptr<std::byte[]> storage = reserve_storage());

  // Producer side. Returns false, changing nothing, when the entry does not fit.
  bool try_add(const MusicEntry& entry);
  // Sets the running flag; returns whether it was clear (the tick must be started).
  bool mark_running();

  enum class Take { taken, stopped };
  // Consumer side: takes the oldest entry and makes its ticks the ticks left,
  // or, when there is none, clears the running flag and returns Take::stopped.
  Take take(MusicEntry& entry);

  std::uint16_t ticks_left() const { return ticks_left_.load(std::memory_order_acquire); }
  // Sets the ticks left of the sounding entry (the tick, or the start of the
  // tick with 0).
  void set_ticks_left(std::uint16_t ticks);

  int bytes_used() const;
  int entries() const { return bytes_used() / entry_bytes; }
  int tones_waiting() const;
  bool running() const;
  // Busy while two tones wait or the sounding entry has two ticks or more left.
  bool busy() const { return tones_waiting() >= 2 || ticks_left() >= 2; }
  // How many times the queue has turned from busy to not busy: a waiter that
  // wakes after such a moment has passed still knows it came, so how late it
  // wakes never moves the moment it acts on.
  std::uint32_t times_not_busy() const { return not_busy_.load(std::memory_order_acquire); }

  // Drops every entry and clears the counters and the running flag. Only while
  // the tick is held off.
  void clear();

  // The entries not yet started, oldest first; for inspection, not for the tick.
  std::vector<MusicEntry> pending() const;

 private:
  void write_entry(int position, const MusicEntry& entry);
  MusicEntry read_entry(int position) const;
  // Counts the moment when the change just made left the queue not busy.
  void note_if_not_busy();

  std::unique_ptr<std::byte[]> storage_;
  std::atomic<std::uint32_t> state_{0};
  std::atomic<std::uint16_t> ticks_left_{0};
  std::atomic<std::uint32_t> not_busy_{0};
};

}  // namespace breltomi::music
