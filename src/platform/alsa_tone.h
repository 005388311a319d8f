#pragma once
// The tone generator as a square wave on an ALSA playback device.
//
// An audio thread opens the device (so a slow or missing device never delays
// the caller), then renders the stream from a timeline: sample s stands for
// the moment start + s / rate on the steady clock, and the thread writes each
// period once the clock has reached its end. Pitch changes arrive from the
// tick through a lock-free ring with the time they take effect, so a tone
// lasts exactly as long as its ticks whatever the device does with the samples.
// When no device can be opened the generator stays silent and says nothing.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/tone_generator.h"

typedef struct _snd_pcm snd_pcm_t;

namespace breltomi::platform {

struct AlsaToneOptions {
  std::string device = "default";
  unsigned rate = 48000;
  // Asked of the device; the period is a quarter of it.
  unsigned latency_us = 20000;
  // Peak of the square wave, in 16-bit sample units: quiet on purpose.
  std::int16_t amplitude = 3000;
};

class AlsaTone final : public ToneGenerator {
 public:
  AlsaTone();
  explicit AlsaTone(AlsaToneOptions options);
  ~AlsaTone() override;
  AlsaTone(const AlsaTone&) = delete;
  AlsaTone& operator=(const AlsaTone&) = delete;

  void sound(std::uint16_t divisor, Nanoseconds at) override;
  void silence(Nanoseconds at) override;

  // Waits until the audio thread has opened the device or given up on it;
  // returns whether sound is being played.
  bool wait_until_open() const;

  // The longest time so far from the moment a change was due to the moment
  // its first sample leaves the device, as the device reports its delay.
  Nanoseconds worst_latency() const {
    return Nanoseconds(worst_latency_ns_.load(std::memory_order_relaxed));
  }

 private:
  enum class State : int { opening, playing, silent };
  struct Change {
    std::int64_t at_ns = 0;
    std::uint16_t divisor = 0;  // 0: speaker off
  };

  void push(Change change);
  void run();
  void note_latency(snd_pcm_t* pcm, std::int64_t change_at_ns, std::int64_t frames_from_end);

  AlsaToneOptions options_;
  static constexpr std::size_t ring_size = 1024;
  std::array<Change, ring_size> ring_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
  std::atomic<State> state_{State::opening};
  std::atomic<bool> quit_{false};
  std::atomic<std::int64_t> worst_latency_ns_{0};
  std::thread thread_;
};

}  // namespace breltomi::platform
