#pragma once
// A recording of a sound server's sink that knows when each sample was
// played, on the steady clock, made with parec on both servers (see
// MonitorRecording: on PipeWire it agrees with the server's own account of
// the stream's delay), and what it tells of how long each change of the
// speaker took to sound.

#include <chrono>
#include <cstdint>
#include <vector>

#include "support/sound_server.h"

namespace breltomi::tests {

class TimedMonitorRecording : public MonitorRecording {
 public:
  TimedMonitorRecording(const SoundServer& server, unsigned rate,
                        std::chrono::milliseconds latency = std::chrono::milliseconds(20))
      : MonitorRecording(server, rate, latency, Recorder::parec) {}

  // Ends the recording.
  TimedSamples stop() { return stop_timed(); }
};

// A change of the speaker between silence and sound, at its tick or at its
// sound.
struct SoundEdge {
  bool starts = false;  // silence to sound
  std::chrono::steady_clock::time_point at{};
};

// The edges of a recording: where it crosses half the level.
std::vector<SoundEdge> recorded_edges(const TimedSamples& recording);

// How long each edge of `ticks` took to sound: each is paired, in order, with
// the first recorded edge of its kind at or after it, within `window`; one
// with none in it is missed.
struct EdgeDelays {
  std::chrono::nanoseconds worst{0};
  std::chrono::nanoseconds least{std::chrono::nanoseconds::max()};
  int heard = 0;
  int missed = 0;
};
EdgeDelays edge_delays(const std::vector<SoundEdge>& ticks, const std::vector<SoundEdge>& heard,
                       std::chrono::milliseconds window = std::chrono::milliseconds(200));

}  // namespace breltomi::tests
