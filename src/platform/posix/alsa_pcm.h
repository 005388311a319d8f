#pragma once
// A mono 16-bit ALSA playback stream, written on the clock. It starts once its
// buffer is full and stops when it is paused or closed, dropping what it
// holds. Writes wait for room.
//
// ALSA's library is loaded when the first stream is opened, on the calling
// thread: the program starts as fast without it, and where it is not
// installed the stream is simply not there.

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
  // The device's whole buffer, as many frames as asked or more: the stream
  // is kept about full.
  std::size_t cushion() const override { return buffer_; }

  // Takes what it is given for good.
  std::size_t ahead() const override { return 0; }

  // The device does not ask: sleeps on the changes until `deadline`.
  TimePoint wait(TimePoint deadline, const ToneChanges& changes, std::uint32_t noticed) override;
  // Gets the stream going again after an underrun: it starts once its
  // buffer is full, with the frames that follow those it played.
  bool write(std::size_t back, const std::int16_t* frames, std::size_t count,
             std::chrono::milliseconds stall) override;
  // What the device's buffer holds.
  std::int64_t queued() override;
  std::size_t rewritable() override { return 0; }
  std::int64_t delay() override;

  // Drops what the buffer holds.
  bool pause() override;
  bool paused() const override { return paused_; }

 private:
  // ALSA's functions, looked up at run time.
  struct Library;

  AlsaPcm(const Library& library, snd_pcm_t* pcm) : a_(library), pcm_(pcm) {}

  const Library& a_;
  snd_pcm_t* pcm_;
  unsigned rate_ = 0;
  std::size_t period_ = 0;
  std::size_t buffer_ = 0;
  bool paused_ = false;
};

}  // namespace breltomi::platform
