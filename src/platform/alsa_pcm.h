#pragma once
// A mono 16-bit ALSA playback stream. It starts once its buffer is full and
// stops when it is paused or closed. Writes wait for room; a write that finds
// no room until its deadline gives the device up (a call that never returns
// at all is the caller's to leave behind).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace breltomi::platform {

struct AlsaPcmConfig {
  std::string device;
  unsigned rate = 48000;
  unsigned period_frames = 480;
  unsigned periods = 2;  // buffer size in periods
};

class AlsaPcm {
 public:
  // The opened stream, or null when the device cannot be opened or set up.
  // Says nothing either way.
  static std::unique_ptr<AlsaPcm> open(const AlsaPcmConfig& config);
  ~AlsaPcm();
  AlsaPcm(const AlsaPcm&) = delete;
  AlsaPcm& operator=(const AlsaPcm&) = delete;

  unsigned rate() const { return rate_; }
  std::size_t period() const { return period_; }
  // The frames the device holds, as many as asked or more.
  std::size_t buffer() const { return buffer_; }

  // Writes every frame, getting the stream going again after an underrun.
  // False when the device failed or had no room until `deadline`.
  bool write(const std::int16_t* frames, std::size_t count,
             std::chrono::steady_clock::time_point deadline);
  // Frames written that have not yet been heard, as the device reports them;
  // negative when it cannot tell.
  std::int64_t delay();
  // Frames written that the device still holds in its buffer.
  std::size_t held();

  // Pauses a started stream, keeping it and what it holds (a sound server
  // then counts it as corked, not playing); false when the device cannot.
  bool pause();
  // Whether the stream is paused; `write` goes on with it.
  bool paused() const { return paused_; }

 private:
  explicit AlsaPcm(snd_pcm_t* pcm) : pcm_(pcm) {}

  snd_pcm_t* pcm_;
  unsigned rate_ = 0;
  std::size_t period_ = 0;
  std::size_t buffer_ = 0;
  bool paused_ = false;
};

}  // namespace breltomi::platform
