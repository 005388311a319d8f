#pragma once
// A mono 16-bit playback stream the tone renderer writes into: an ALSA
// device, or a PulseAudio-protocol sound server reached directly. Each word
// below means the same for every backend. A stream says nothing when it
// fails; a call that never returns at all is the caller's to leave behind.
//
// Every stream is used from one thread at a time.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/tone_changes.h"

namespace breltomi::platform {

class PcmStream {
 public:
  using TimePoint = AudioClock::time_point;

  virtual ~PcmStream() = default;

  // Frames a second.
  virtual unsigned rate() const = 0;
  // The frames the renderer writes at each wake-up in steady streaming.
  virtual std::size_t period() const = 0;
  // The frames the renderer keeps written ahead of the moment it renders:
  // room for a wake-up that comes late, without the stream running dry.
  virtual std::size_t cushion() const = 0;

  // The frames the renderer writes past the moment it renders, for a stream
  // that lets written frames be written again until it plays them (0: one
  // that does not). Such a stream is written on the clock, rarely, and
  // again from a change's sample on as soon as the change comes.
  virtual std::size_t ahead() const { return 0; }

  // Sleeps until `ready`, and returns the time it woke. A stream written
  // ahead also wakes as soon as `changes` has something pushed after
  // `noticed` (its count from before the renderer looked); one written on
  // the clock (a device) sleeps the whole way, its period the unit of delay.
  virtual TimePoint wait(TimePoint ready, const ToneChanges& changes, std::uint32_t noticed) = 0;
  // Writes every frame, resuming a paused stream. False when the stream
  // failed, or has taken no frames for `stall`: it is then of no further use.
  virtual bool write(const std::int16_t* frames, std::size_t count,
                     std::chrono::milliseconds stall) = 0;
  // On a stream written ahead: writes the frames in place of the last
  // `back` frames written and on after them, as write does otherwise.
  virtual bool rewrite(std::size_t back, const std::int16_t* frames, std::size_t count,
                       std::chrono::milliseconds stall) {
    return back == 0 && write(frames, count, stall);
  }
  // Frames written that have not yet been heard, whatever lies between the
  // stream and the loudspeaker included; negative when it cannot tell.
  virtual std::int64_t delay() = 0;
  // Frames written before the last pause that are played before the next
  // frame written (a stream that empties itself on pausing holds none).
  virtual std::size_t held() = 0;

  // Pauses a started stream, keeping it open (a sound server then counts it
  // as corked, not playing); false when the stream cannot.
  virtual bool pause() = 0;
  virtual bool paused() const = 0;
};

}  // namespace breltomi::platform
