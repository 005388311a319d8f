#pragma once
// A mono 16-bit playback stream on Windows' default sound device through
// WASAPI, in shared mode and event-driven: the device's event tells when it
// has taken frames and there is room for more, and a write waits on it. It
// is written on the clock, like an ALSA device, and kept about a cushion
// full. Where the device's mix does not take 16-bit mono at the rate asked,
// the samples are converted to its own format (floating point or 16-bit, any
// number of channels) at its own rate.
//
// COM is set up on the calling thread, the audio thread, and the thread is
// put in the system's class for audio ("Pro Audio"). A paused stream keeps
// no client of the device: the next write sets one up again. A device that
// goes away (unplugged, or the default changed) fails the stream; the tone
// generator makes a new one at the next sound after silence.

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/pcm_stream.h"

namespace breltomi::platform {

struct WasapiPcmConfig {
  unsigned rate = 48000;
  // The device's buffer, which holds the cushion and a period more.
  std::chrono::milliseconds buffer{40};
  std::chrono::milliseconds cushion{20};
};

class WasapiPcm final : public PcmStream {
 public:
  // The opened stream, stopped, or null when there is no device or it
  // cannot be set up. Says nothing either way.
  static std::unique_ptr<WasapiPcm> open(const WasapiPcmConfig& config);
  ~WasapiPcm() override;
  WasapiPcm(const WasapiPcm&) = delete;
  WasapiPcm& operator=(const WasapiPcm&) = delete;

  unsigned rate() const override;
  // The device's own period.
  std::size_t period() const override;
  std::size_t cushion() const override;

  // The device does not ask to be written: sleeps until `ready`.
  TimePoint wait(TimePoint ready, const ToneChanges& changes, std::uint32_t noticed) override;
  // Starts a stopped stream once the cushion is written.
  bool write(const std::int16_t* frames, std::size_t count,
             std::chrono::milliseconds stall) override;
  // What the device's buffer holds, and the stream's latency beyond it.
  std::int64_t delay() override;
  // Pausing stops the stream and lets its client go with what it held.
  std::size_t held() override { return 0; }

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
