#pragma once
// A mono 16-bit ALSA playback stream. It starts once its buffer is full and
// stops when it is paused or closed. Writes wait for room; a write that finds
// no room until its deadline gives the device up.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pcm_stream.h"

typedef struct _snd_pcm snd_pcm_t;

namespace breltomi::platform {

struct AlsaPcmConfig {
  std::string device;
  unsigned rate = 48000;
  unsigned period_frames = 480;
  unsigned periods = 2;  // buffer size in periods
};

class AlsaPcm final : public PcmStream {
 public:
  // The opened stream, or null when the device cannot be opened or set up.
  // Says nothing either way.
  static std::unique_ptr<AlsaPcm> open(const AlsaPcmConfig& config);
  ~AlsaPcm() override;
  AlsaPcm(const AlsaPcm&) = delete;
  AlsaPcm& operator=(const AlsaPcm&) = delete;

  unsigned rate() const override { return rate_; }
  std::size_t period() const override { return period_; }
  // The frames the device holds, as many as asked or more.
  std::size_t buffer() const override { return buffer_; }

  void wait(TimePoint due) override;
  // Gets the stream going again after an underrun.
  bool write(const std::int16_t* frames, std::size_t count, TimePoint deadline) override;
  std::int64_t delay() override;
  // Frames written that the device still holds in its buffer.
  std::size_t held() override;

  // Keeps what the device holds.
  bool pause() override;
  bool paused() const override { return paused_; }

 private:
  explicit AlsaPcm(snd_pcm_t* pcm) : pcm_(pcm) {}

  snd_pcm_t* pcm_;
  unsigned rate_ = 0;
  std::size_t period_ = 0;
  std::size_t buffer_ = 0;
  bool paused_ = false;
};

}  // namespace breltomi::platform
