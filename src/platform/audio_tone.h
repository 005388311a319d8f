#pragma once
// The tone generator as a square wave on the desktop's sound server, reached
// directly, or else on an ALSA playback device.
//
// An audio thread opens the stream (so a slow or missing device never delays
// the caller) and renders the stream from a timeline: pitch changes arrive
// from the tick through a lock-free ring with the time they take effect, and
// each sample stands for one moment on the steady clock, so a tone lasts
// exactly as long as its ticks whatever the device does with the samples.
//
// While the speaker is off no stream runs: the thread sleeps on the ring with
// no timeout. A change starts the stream again with silence in front of it,
// so every sound comes one constant delay after its tick; when the device was
// still opening, the whole stretch comes later instead of losing its start.
// When the speaker goes off the stream runs on until its last samples, all
// silent, are heard, and then pauses; where the device cannot pause it is
// closed, and opened again for the next change.
//
// The thread never holds up the end of the program: the destructor waits for
// it only a short time and leaves it behind when it is stuck in the device.
// When no device can be opened the generator stays silent and says nothing.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/tone_generator.h"

namespace breltomi::platform {

// How the audio thread writes a stream. It wakes once a period and renders
// `render_lag` behind the clock, so that a tick that runs a little late has
// queued its change before the samples it affects are made; it keeps
// `cushion` queued in front of what it renders, room to wake late without
// the stream running dry. A change sounds about the lag and the cushion
// after its tick.
struct StreamTiming {
  std::chrono::microseconds period;
  std::chrono::microseconds cushion;
  std::chrono::microseconds render_lag;
};

struct AudioToneOptions {
  // Play on a PulseAudio-protocol sound server when one answers, and on the
  // ALSA device only when none does.
  bool sound_server = true;
  std::string device = "default";
  unsigned rate = 48000;
  // The ALSA device's buffer is the cushion, a whole number of periods.
  StreamTiming alsa{.period = std::chrono::milliseconds(10),
                    .cushion = std::chrono::milliseconds(20),
                    .render_lag = std::chrono::milliseconds(4)};
  // A sound server's sink takes the queue in blocks of its own and adds its
  // own latency: the cushion holds a period and such a block, and the lag is
  // kept short, for every millisecond here is one more from a tick to its
  // sound. Each wake-up costs the server a wake-up too, so the period is the
  // longest that keeps the whole within 30 ms.
  StreamTiming server{.period = std::chrono::milliseconds(15),
                      .cushion = std::chrono::milliseconds(24),
                      .render_lag = std::chrono::milliseconds(2)};
  // Peak of the square wave, in 16-bit sample units: quiet on purpose.
  std::int16_t amplitude = 3000;
};

class AudioTone final : public ToneGenerator {
 public:
  AudioTone();
  explicit AudioTone(AudioToneOptions options);
  ~AudioTone() override;
  AudioTone(const AudioTone&) = delete;
  AudioTone& operator=(const AudioTone&) = delete;

  void sound(std::uint16_t divisor, Nanoseconds at) override;
  void silence(Nanoseconds at) override;

  // Waits until the audio thread has opened the device or given up on it;
  // returns whether sound is being played.
  bool wait_until_open() const;
  // Whether the device holds a started stream now.
  bool streaming() const;

  // The longest time so far from the moment a change was due to the moment
  // its first sample leaves the device, as the device reports its delay.
  Nanoseconds worst_latency() const;

  // How long the destructor waits for the audio thread to finish the stream.
  static constexpr std::chrono::milliseconds exit_wait{80};

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace breltomi::platform
