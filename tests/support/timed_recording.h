#pragma once
// A recording of a sound server's sink (its monitor) that knows when each
// sample was played, on the steady clock: parec writes to a pipe and every
// piece is stamped as it arrives. A piece can only arrive after its samples
// were played and the sink plays them at its rate, so the earliest arrival
// against the samples before it fixes when sample 0 played; what a piece
// waited on its way (the recorder's latency, the pipe, the scheduler) drops
// out, all but the least wait of the run.

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/sound_server.h"

namespace breltomi::tests {

struct TimedSamples {
  std::vector<std::int16_t> samples;
  // When sample 0 played.
  std::chrono::steady_clock::time_point first{};
  unsigned rate = 0;

  std::chrono::steady_clock::time_point time_of(std::size_t sample) const;
};

class TimedMonitorRecording {
 public:
  TimedMonitorRecording(const SoundServer& server, unsigned rate,
                        std::chrono::milliseconds latency = std::chrono::milliseconds(5));
  ~TimedMonitorRecording();
  TimedMonitorRecording(const TimedMonitorRecording&) = delete;
  TimedMonitorRecording& operator=(const TimedMonitorRecording&) = delete;

  // Ends the recording.
  TimedSamples stop();

 private:
  void read_all();

  unsigned rate_;
  std::unique_ptr<ChildProcess> recorder_;
  std::thread reader_;
  std::vector<std::uint8_t> bytes_;
  // The earliest arrival less the time of the samples before it, in
  // nanoseconds of the steady clock.
  std::int64_t first_ns_ = INT64_MAX;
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
