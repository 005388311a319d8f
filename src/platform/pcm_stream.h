#pragma once
// A mono 16-bit playback stream the tone generator writes into: an ALSA
// device, or a PulseAudio-protocol sound server reached directly. Each says
// nothing when it fails; a call that never returns at all is the caller's to
// leave behind.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace breltomi::platform {

class PcmStream {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~PcmStream() = default;

  virtual unsigned rate() const = 0;
  // The frames written at each wake-up.
  virtual std::size_t period() const = 0;
  // The frames the stream keeps queued in front of what is being rendered.
  virtual std::size_t buffer() const = 0;

  // Waits until the stream should be given the frames due by `due`: an ALSA
  // device until that moment, a sound server until it asks for more.
  virtual void wait(TimePoint due) = 0;
  // Writes every frame, resuming a paused stream. False when the stream
  // failed, or took nothing until `deadline`.
  virtual bool write(const std::int16_t* frames, std::size_t count, TimePoint deadline) = 0;
  // Frames written that have not yet been heard; negative when it cannot tell.
  virtual std::int64_t delay() = 0;
  // Frames a paused stream still holds from before it paused.
  virtual std::size_t held() = 0;

  // Pauses a started stream, keeping it (a sound server then counts it as
  // corked, not playing); false when the stream cannot.
  virtual bool pause() = 0;
  virtual bool paused() const = 0;
};

}  // namespace breltomi::platform
