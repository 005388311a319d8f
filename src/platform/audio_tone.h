#pragma once
// The tone generator as a square wave on the system's sound: the desktop's
// sound server, or an ALSA playback device (see pcm_factory.h).
//
// Its audio thread opens the stream (so a slow or missing device never delays
// the caller) and renders it (tone_renderer.h) from the changes the tick
// hands over through a lock-free ring (tone_changes.h), each with the moment
// it takes effect.
//
// While the speaker is off no stream runs: the thread sleeps on the ring with
// no timeout. The stream is opened once at the start and kept paused between
// stretches of sound. When there is none, or it failed (a sound server that
// went away or stalled for good), the changes are followed without sound, and
// the next sound after silence makes one try at a new stream: a server that
// comes back, or comes late, plays the notes after it. Nothing is tried while
// all is silent.
//
// The thread never holds up the tick, the program or its end: the ring never
// waits, and the destructor waits for the thread only a short time and
// leaves it behind when it is stuck in the device or in a connection. When
// no device can be had the generator is silent and says nothing.

#include <cstdint>
#include <memory>

#include "platform/audio_tone_monitor.h"
#include "platform/pcm_factory.h"
#include "platform/sound_clock.h"
#include "platform/thread.h"
#include "platform/tone_generator.h"

namespace breltomi::platform {

struct AudioToneOptions {
  // Where the stream comes from: null for the system's own choice.
  std::shared_ptr<PcmFactory> streams = nullptr;
  // Peak of the square wave, in 16-bit sample units: quiet on purpose.
  std::int16_t amplitude = 3000;
  // Kept up to date by the audio thread when given.
  std::shared_ptr<AudioToneMonitor> monitor = nullptr;
  // The audio thread starts at start() instead of at once: the program
  // starts it once its first prompt is out, which is then not delayed by
  // making the thread.
  bool start_later = false;
};

class AudioTone final : public ToneGenerator {
 public:
  AudioTone();
  explicit AudioTone(AudioToneOptions options);
  ~AudioTone() override;
  AudioTone(const AudioTone&) = delete;
  AudioTone& operator=(const AudioTone&) = delete;

  // Starts the audio thread, if it has not started; from the thread that
  // made the generator, before the first sound.
  void start();

  // The clock the changes' moments are on, which the tick is to follow.
  SoundClock& clock();

  void sound(std::uint16_t divisor, Nanoseconds at, Nanoseconds until) override;
  void silence(Nanoseconds at) override;

  // How long the destructor waits for the audio thread to finish the stream.
  static constexpr std::chrono::milliseconds exit_wait{80};
  // The audio thread's stack: room for the sound libraries' configuration
  // readers, whatever the stack limit.
  static constexpr std::size_t stack_bytes = 512 * 1024;

 private:
  // What the audio thread shares with the generator; the thread keeps it
  // alive, so it can be left behind at the end of the program.
  struct Shared;

  std::shared_ptr<Shared> shared_;
  Thread thread_;
  bool started_ = false;
};

}  // namespace breltomi::platform
