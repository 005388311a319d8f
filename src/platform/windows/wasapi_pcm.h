#pragma once
// A mono 16-bit playback stream on Windows' default sound device through
// WASAPI, in shared mode and event-driven: the device takes frames from its
// buffer and sets the stream's event when there is room for more. It takes
// what it is given for good, as an ALSA device does, and is kept about a
// cushion full. Where the device's mix does not take 16-bit mono at the rate
// asked, the samples are converted to its own format (floating point or
// 16-bit, any number of channels) at its own rate.
//
// COM is set up on the calling thread, the audio thread. A stream paused
// keeps no client of the device: the next write sets one up again, on the
// device that is the default then. A device that goes away (unplugged, or
// the sound server behind it gone) fails the stream; the tone generator
// makes a new one at the next sound after silence.

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/pcm_stream.h"

namespace breltomi::platform {

struct WasapiPcmConfig {
  unsigned rate = 48000;
  // The device's buffer, which holds the cushion and a few periods more.
  std::chrono::milliseconds buffer{40};
  std::chrono::milliseconds cushion{20};
};

class WasapiPcm final : public PcmStream {
 public:
  // The opened stream, paused, or null when there is no device or it
  // cannot be set up. Says nothing either way.
  static std::unique_ptr<WasapiPcm> open(const WasapiPcmConfig& config);
  ~WasapiPcm() override;
  WasapiPcm(const WasapiPcm&) = delete;
  WasapiPcm& operator=(const WasapiPcm&) = delete;

  unsigned rate() const override;
  // The device's own period.
  std::size_t period() const override;
  std::size_t cushion() const override;
  // Takes what it is given for good.
  std::size_t ahead() const override { return 0; }

  // While the device plays, sleeps on its event and on the changes at once;
  // else on the changes alone.
  TimePoint wait(TimePoint deadline, const ToneChanges& changes, std::uint32_t noticed) override;
  // Starts the device once the first frames are in its buffer.
  bool write(std::size_t back, const std::int16_t* frames, std::size_t count,
             std::chrono::milliseconds stall) override;
  // What the device's buffer holds (its padding).
  std::int64_t queued() override;
  std::size_t rewritable() override { return 0; }
  // The padding and the stream's latency beyond it.
  std::int64_t delay() override;

  // Stops the device, drops what its buffer holds, and lets the client go.
  bool pause() override;
  bool paused() const override { return !started_; }

 private:
  // The device, its client and the format written.
  struct Device;

  explicit WasapiPcm(std::unique_ptr<Device> device);

  std::unique_ptr<Device> d_;
  bool started_ = false;
};

}  // namespace breltomi::platform
