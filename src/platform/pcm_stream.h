#pragma once
// A mono 16-bit playback stream the tone renderer writes into: an ALSA
// device, a PulseAudio-protocol sound server reached directly, or whatever a
// system offers (a device that asks for frames when it has room, such as
// WASAPI in event mode, or a ring that another thread plays from, such as a
// browser's audio worklet). Every word below means the same for every
// backend; a backend that lacks a feature answers with the value that says
// so, never with a meaning of its own.
//
// The renderer pushes: it writes frames, and the stream takes them in order.
// Frames written are never dropped: a device that runs out of frames waits
// (plays silence) and goes on with the next frame written, so a stall
// delays the sound but never skips any of it. A stream that lets frames be
// written again until the device takes them gives the renderer `ahead()`:
// it writes what it expects to sound that far ahead, rarely, and writes
// again from a change's sample on when the change comes. A device that asks
// for frames wakes the renderer from wait().
//
// A stream says nothing when it fails; a call that never returns at all is
// the caller's to leave behind. Every stream is used from one thread at a
// time.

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
  // The most frames the renderer lets pass between two writes while nothing
  // changes.
  virtual std::size_t period() const = 0;
  // The frames the renderer keeps written for good ahead of what the device
  // takes: room for a wake-up that comes late, without the stream running
  // dry.
  virtual std::size_t cushion() const = 0;
  // The frames the renderer may write past those, which the stream lets it
  // write over until the device takes them (0: a stream that takes what it
  // is given for good).
  virtual std::size_t ahead() const = 0;

  // Sleeps until `deadline`, until `changes` has something pushed after
  // `noticed` (its count from before the renderer looked), or until the
  // device asks for frames, whichever comes first; returns the time it woke.
  virtual TimePoint wait(TimePoint deadline, const ToneChanges& changes, std::uint32_t noticed) = 0;
  // Writes `count` frames in place of the last `back` frames written (at
  // most rewritable()) and on after them, waiting for room while the device
  // takes frames; a paused stream starts again. False when the stream failed,
  // or has taken no frames for `stall`: it is then of no further use.
  virtual bool write(std::size_t back, const std::int16_t* frames, std::size_t count,
                     std::chrono::milliseconds stall) = 0;

  // Frames written that the device has not taken yet; negative when it
  // cannot tell.
  virtual std::int64_t queued() = 0;
  // How many of those, counted back from the last written, can still be
  // written over (0 without ahead()).
  virtual std::size_t rewritable() = 0;
  // Frames written that have not yet been heard: those queued and whatever
  // lies between the device and the loudspeaker; negative when it cannot
  // tell.
  virtual std::int64_t delay() = 0;

  // Stops a started stream and drops what it holds, keeping it open (a sound
  // server then counts it as corked, not playing); false when the stream
  // cannot. The next write starts it again.
  virtual bool pause() = 0;
  virtual bool paused() const = 0;
};

}  // namespace breltomi::platform
