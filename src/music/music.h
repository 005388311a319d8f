#pragma once
// Music strings played on the tone generator while the program goes on.
//
// One Music is set up for the run with the tick source and the tone
// generator it drives; constructing it installs it for play_music and
// stop_music, destroying it stops the music and puts back the one before.
//
//   platform::SteadyTick tick;
//   platform::AudioTone tone;
//   music::Music music(tick, tone);
//   console.stop_music = &music::stop_music;

#include <atomic>
#include <cstdint>
#include <string_view>

#include "music/queue.h"
#include "music/settings.h"
#include "platform/tick_source.h"
#include "platform/tone_generator.h"

namespace breltomi::music {

class Music {
 public:
  Music(platform::TickSource& tick, platform::ToneGenerator& tone,
        MusicQueue::Reserve reserve = MusicQueue::reserve_from_heap);
  ~Music();
  Music(const Music&) = delete;
  Music& operator=(const Music&) = delete;

  // Interprets one music string and queues its notes; in foreground mode
  // returns only when the queue is no longer busy. A bad string ends the run.
  void play(std::string_view text);
  // Silences at once: the tick held off, the queue emptied, the speaker off.
  void stop();
  // One tick: ends the sounding entry when its ticks are up and starts the next.
  // Returns how many ticks may pass before the next call (`elapsed` on it).
  std::int64_t tick(platform::Nanoseconds at, std::int64_t elapsed = 1);

  MusicSettings settings;
  MusicQueue queue;

 private:
  // Queues a note or rest of `units`; false when the queue has no room for it.
  bool queue_note(std::uint16_t divisor, std::uint32_t units, bool rest);
  void start_tick();
  void wait_for_queue();

  platform::TickSource& tick_;
  platform::ToneGenerator& tone_;
  // The note being retried already has its sounding part in the queue.
  bool sounding_part_queued_ = false;
  bool queued_in_call_ = false;
  // When the sounding entry ends (nanoseconds on the tick's clock), for the
  // program's waits; the tick does not count down the ticks in between.
  std::atomic<std::int64_t> entry_ends_at_{0};
  Music* previous_ = nullptr;

  friend class Interpreter;
};

// The installed Music's play(); the installed Music's stop(), or nothing when
// none is installed.
void play_music(std::string_view text);
void stop_music();

}  // namespace breltomi::music
