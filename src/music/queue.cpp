#include "music/queue.h"

#include <new>
#include <utility>

#include "console/errors.h"

namespace breltomi::music {
namespace {

// Fields of the packed state word.
constexpr std::uint32_t write_shift = 0;
constexpr std::uint32_t used_shift = 8;
constexpr std::uint32_t tones_shift = 16;
constexpr std::uint32_t running_bit = 1u << 24;

constexpr int field(std::uint32_t word, std::uint32_t shift) {
  return static_cast<int>((word >> shift) & 0xFFu);
}

// Nothing is masked here, so each number must stay below 256; the ring keeps them to at most 191,
// 190 and 38.
constexpr std::uint32_t pack(int write, int used, int tones, bool running) {
  return static_cast<std::uint32_t>(write) << write_shift |
         static_cast<std::uint32_t>(used) << used_shift |
         static_cast<std::uint32_t>(tones) << tones_shift | (running ? running_bit : 0u);
}

}  // namespace

std::unique_ptr<std::byte[]> MusicQueue::reserve_storage() {
  return std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[block_bytes]);
}

MusicQueue::MusicQueue(std::unique_ptr<std::byte[]> storage) : storage_(std::move(storage)) {
  // Reserved once as the program starts: a failure is a start-up report.
  if (storage_ == nullptr) console::fatal_error(ErrorCode::startup_out_of_memory);
}

void MusicQueue::write_entry(int position, const MusicEntry& entry) {
  const std::uint8_t bytes[entry_bytes] = {
      static_cast<std::uint8_t>(entry.kind), static_cast<std::uint8_t>(entry.ticks & 0xFF),
      static_cast<std::uint8_t>(entry.ticks >> 8), static_cast<std::uint8_t>(entry.divisor & 0xFF),
      static_cast<std::uint8_t>(entry.divisor >> 8)};
  for (int i = 0; i < entry_bytes; ++i) {
    // An entry may straddle the ring's end: from position 190 its bytes go to 190, 191, 0, 1 and
    // 2.
    storage_[(position + i) % ring_bytes] = static_cast<std::byte>(bytes[i]);
  }
}

MusicEntry MusicQueue::read_entry(int position) const {
  std::uint8_t bytes[entry_bytes];
  for (int i = 0; i < entry_bytes; ++i) {
    bytes[i] = static_cast<std::uint8_t>(storage_[(position + i) % ring_bytes]);
  }
  return {static_cast<EntryKind>(bytes[0]), static_cast<std::uint16_t>(bytes[1] | bytes[2] << 8),
          static_cast<std::uint16_t>(bytes[3] | bytes[4] << 8)};
}

bool MusicQueue::try_add(const MusicEntry& entry) {
  std::uint32_t word = state_.load(std::memory_order_acquire);
  // At 185 bytes in use one more entry fits and makes 190; at 190 the next is refused, so waiting
  // entries are not overwritten.
  if (field(word, used_shift) > accept_limit) return false;
  // The bytes at the write position are free and only the producer writes
  // there; the tick reads them only after the store below publishes them.
  const int write = field(word, write_shift);
  write_entry(write, entry);
  const int tone = entry.kind == EntryKind::tone ? 1 : 0;
  for (;;) {
    // A retry takes only the counts and the flag afresh: take never moves the write position, so
    // the bytes already written stay in the right place.
    const std::uint32_t next =
        pack((write + entry_bytes) % ring_bytes, field(word, used_shift) + entry_bytes,
             field(word, tones_shift) + tone, (word & running_bit) != 0);
    if (state_.compare_exchange_weak(word, next, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      return true;
    }
  }
}

bool MusicQueue::mark_running() {
  // fetch_or gives the word as it was before, so only the call that turns the flag on gets true.
  return (state_.fetch_or(running_bit, std::memory_order_acq_rel) & running_bit) == 0;
}

MusicQueue::Take MusicQueue::take(MusicEntry& entry) {
  std::uint32_t word = state_.load(std::memory_order_acquire);
  for (;;) {
    const int used = field(word, used_shift);
    if (used == 0) {
      if (state_.compare_exchange_weak(word, word & ~running_bit, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
        return Take::stopped;
      }
      continue;
    }
    const int write = field(word, write_shift);
    entry = read_entry((write + ring_bytes - used) % ring_bytes);
    // Its ticks are the ticks left before it leaves the queue, so that the
    // busy test never sees it gone from the tones waiting with the ticks of
    // the entry before it.
    ticks_left_.store(entry.ticks, std::memory_order_release);
    const int tone = entry.kind == EntryKind::tone ? 1 : 0;
    const std::uint32_t next =
        pack(write, used - entry_bytes, field(word, tones_shift) - tone, (word & running_bit) != 0);
    if (state_.compare_exchange_weak(word, next, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      note_if_not_busy();
      return Take::taken;
    }
  }
}

void MusicQueue::set_ticks_left(std::uint16_t ticks) {
  ticks_left_.store(ticks, std::memory_order_release);
  note_if_not_busy();
}

// While a waiter polls the busy test only the tick changes what it reads (the
// producer adds nothing meanwhile), so a change that leaves the queue not busy
// opens a moment in which a poll would have found it so.
void MusicQueue::note_if_not_busy() {
  if (!busy()) not_busy_.fetch_add(1, std::memory_order_acq_rel);
}

int MusicQueue::bytes_used() const {
  return field(state_.load(std::memory_order_acquire), used_shift);
}

int MusicQueue::tones_waiting() const {
  return field(state_.load(std::memory_order_acquire), tones_shift);
}

bool MusicQueue::running() const {
  return (state_.load(std::memory_order_acquire) & running_bit) != 0;
}

void MusicQueue::clear() {
  // These are two separate stores: a take under way could still write its entry's ticks after
  // them, so the tick must be held off first.
  state_.store(0, std::memory_order_release);
  ticks_left_.store(0, std::memory_order_release);
}

std::vector<MusicEntry> MusicQueue::pending() const {
  const std::uint32_t word = state_.load(std::memory_order_acquire);
  const int used = field(word, used_shift);
  const int first = (field(word, write_shift) + ring_bytes - used) % ring_bytes;
  std::vector<MusicEntry> entries;
  for (int offset = 0; offset < used; offset += entry_bytes) {
    entries.push_back(read_entry((first + offset) % ring_bytes));
  }
  return entries;
}

}  // namespace breltomi::music
