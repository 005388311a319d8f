#include "music/music.h"

#include <algorithm>
#include <utility>

#include "music/notes.h"

namespace breltomi::music {
namespace {

// The next call the tick needs: when one tick of the sounding entry is left
// (the busy test turns there), or on the next tick.
std::int64_t ticks_until_needed(std::uint16_t left) {
  return left >= 2 ? left - 1 : 1;
}

}  // namespace

Music::Music(platform::TickSource& tick, platform::ToneGenerator& tone,
             console::BeforeWait& before_wait, std::unique_ptr<std::byte[]> queue_storage)
    : queue(std::move(queue_storage)), tick_(tick), tone_(tone), before_wait_(before_wait) {
  tick_.set_handler(this);
}

Music::~Music() {
  stop();
  tick_.set_handler(nullptr);
}

// Ticks on which the sounding entry only counts down are skipped over: the
// count drops by all of them at once on the tick where one is left, and
// nothing outside the tick can tell the difference, since the busy test only
// asks whether two or more are left.
std::int64_t Music::on_tick(platform::Nanoseconds at, std::int64_t elapsed) {
  std::uint16_t left = queue.ticks_left();
  if (left != 0) {
    left = left > elapsed ? static_cast<std::uint16_t>(left - elapsed) : 0;
    queue.set_ticks_left(left);
    if (left != 0) return ticks_until_needed(left);
  }
  MusicEntry entry;
  if (queue.take(entry) == MusicQueue::Take::stopped) {
    // The queue ran dry: its counters are already 0.
    tone_.silence(at);
    tick_.stop_from_tick();
    return 1;
  }
  entry_ends_at_.store((at + platform::tick_offset(entry.ticks)).count(),
                       std::memory_order_release);
  tone_.sound(entry.divisor, at, at + platform::tick_offset(entry.ticks));
  // A PC hands every 32nd tick on to the system clock here; the steady clock
  // needs nothing.
  return ticks_until_needed(entry.ticks);
}

void Music::stop() {
  tick_.stop();
  queue.clear();
  tone_.silence(tick_.now());
  sounding_part_queued_ = false;
}

void Music::start_tick() {
  if (queue.mark_running()) {
    queue.set_ticks_left(0);
    tick_.start();
  }
}

// Sleeps until the sounding entry is about to end, the earliest moment at
// which the queue can stop being busy or make room; at least one tick.
void Music::wait_for_queue() {
  // What was printed is on the screen while the run waits.
  before_wait_.before_wait();
  // The middle of the sounding entry's last tick: its count is down to 1 there
  // and the next entry has not started, whatever the tick's own lateness.
  const platform::Nanoseconds half_tick = platform::tick_offset(1) / 2;
  const platform::Nanoseconds last_tick =
      platform::Nanoseconds(entry_ends_at_.load(std::memory_order_acquire)) - half_tick;
  tick_.wait_until(std::max(last_tick, tick_.now() + half_tick));
}

bool Music::queue_note(std::uint16_t divisor, std::uint32_t units, bool rest) {
  const NoteParts parts = split_note(units, settings.articulation, rest);
  if (!sounding_part_queued_) {
    if (!queue.try_add({EntryKind::tone, units_to_ticks(parts.sounding), divisor})) return false;
    queued_in_call_ = true;
    sounding_part_queued_ = true;
  }
  if (parts.gap != 0 &&
      !queue.try_add({EntryKind::gap, units_to_ticks(parts.gap), silent_divisor})) {
    return false;
  }
  sounding_part_queued_ = false;
  return true;
}

}  // namespace breltomi::music
