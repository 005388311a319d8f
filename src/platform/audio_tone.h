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
// stretches of sound; where it cannot pause it is closed, and opened again for
// the next change.
//
// The thread never holds up the end of the program: the destructor waits for
// it only a short time and leaves it behind when it is stuck in the device.
// When no device can be opened the generator stays silent and says nothing.

#include <cstdint>
#include <memory>
#include <thread>

#include "platform/audio_tone_monitor.h"
#include "platform/pcm_factory.h"
#include "platform/tone_generator.h"

namespace breltomi::platform {

struct AudioToneOptions {
  // Where the stream comes from: null for the system's own choice.
  std::shared_ptr<PcmFactory> streams = nullptr;
  // Peak of the square wave, in 16-bit sample units: quiet on purpose.
  std::int16_t amplitude = 3000;
  // Kept up to date by the audio thread when given.
  std::shared_ptr<AudioToneMonitor> monitor = nullptr;
};

class AudioTone final : public ToneGenerator {
 public:
  AudioTone();
  explicit AudioTone(AudioToneOptions options);
  ~AudioTone() override;
  AudioTone(const AudioTone&) = delete;
  AudioTone& operator=(const AudioTone&) = delete;

  // `at` is a time on AudioClock, the steady clock.
  void sound(std::uint16_t divisor, Nanoseconds at) override;
  void silence(Nanoseconds at) override;

  // How long the destructor waits for the audio thread to finish the stream.
  static constexpr std::chrono::milliseconds exit_wait{80};

 private:
  // What the audio thread shares with the generator; the thread keeps it
  // alive, so it can be left behind at the end of the program.
  struct Shared;

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace breltomi::platform
