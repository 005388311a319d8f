#pragma once
// Music strings played on the tone generator while the program goes on.
//
// One Music is set up for the run with the tick source and the tone
// generator it drives, and with what the screen must do before the music
// makes the program wait; the end of the run stops it, and so does its
// destructor.
//
//   platform::AudioTone tone;
//   platform::SteadyTick tick(tone.clock());
//   music::Music music(tick, tone, console.screen);
//   music.play(app::first_tune);

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/before_wait.h"
#include "console/run_end.h"
#include "music/queue.h"
#include "music/settings.h"
#include "platform/tick_source.h"
#include "platform/tone_generator.h"

namespace breltomi::music {

class Music final : public platform::TickHandler, public console::StoppableMusic {
 public:
  // `queue_storage` is the note queue's room, reserved as the run starts; a
  // run without it ends with "Out of memory".
  Music(platform::TickSource& tick, platform::ToneGenerator& tone, console::BeforeWait& before_wait,
        std::unique_ptr<std::byte[]> queue_storage = MusicQueue::reserve_storage());
  ~Music();
  Music(const Music&) = delete;
  Music& operator=(const Music&) = delete;

  // Interprets one music string and queues its notes; in foreground mode
  // returns only when the queue is no longer busy. A bad string ends the run.
  void play(std::string_view text);
  // Silences at once: the tick held off, the queue emptied, the speaker off.
  void stop() override;
  // One tick: ends the sounding entry when its ticks are up and starts the next.
  // Returns how many ticks may pass before the next call (`elapsed` on it).
  std::int64_t on_tick(platform::Nanoseconds at, std::int64_t elapsed) override;

  MusicSettings settings;
  MusicQueue queue;

 private:
  // Queues a note or rest of `units`; false when the queue has no room for it.
  bool queue_note(std::uint16_t divisor, std::uint32_t units, bool rest);
  void start_tick();
  void wait_for_queue();

  platform::TickSource& tick_;
  platform::ToneGenerator& tone_;
  console::BeforeWait& before_wait_;
  // The note being retried already has its sounding part in the queue.
  bool sounding_part_queued_ = false;
  bool queued_in_call_ = false;
  // When the sounding entry ends (nanoseconds on the tick's clock), for the
  // program's waits; the tick does not count down the ticks in between.
  std::atomic<std::int64_t> entry_ends_at_{0};

  friend class Interpreter;
};

}  // namespace breltomi::music
