/*
 * Turns a recording into timed edges, then pairs speaker changes with those edges to measure the
 * delay. Both lists must be in time order, since the pairing moves only forwards through the
 * recorded edges and never uses one twice.
 */
#include "support/timed_recording.h"

#include <algorithm>

#include "support/alsa_capture.h"

namespace breltomi::tests {

using Clock = std::chrono::steady_clock;

std::vector<SoundEdge> recorded_edges(const TimedSamples& recording) {
  std::vector<SoundEdge> edges;
  const std::vector<SampleRun> runs = sample_runs(recording.samples);
  // The first run starts with the recording, not with a change, so it gives no edge.
  for (std::size_t i = 1; i < runs.size(); ++i) {
    edges.push_back({runs[i].sounding, recording.time_of(runs[i].first)});
  }
  return edges;
}

EdgeDelays edge_delays(const std::vector<SoundEdge>& ticks, const std::vector<SoundEdge>& heard,
                       std::chrono::milliseconds window) {
  EdgeDelays delays;
  auto next = heard.begin();
  for (const SoundEdge& tick : ticks) {
    const Clock::time_point until = tick.at + window;
    next = std::find_if(next, heard.end(), [&](const SoundEdge& e) { return e.at >= tick.at; });
    const auto match = std::find_if(next, heard.end(), [&](const SoundEdge& e) {
      return e.starts == tick.starts || e.at >= until;
    });
    // The search also stops at an edge past the window, so a stop is not yet a match: for a tick
    // at 100 ms and a 200 ms window, an edge at 300 ms is too late.
    if (match == heard.end() || match->starts != tick.starts || match->at >= until) {
      ++delays.missed;
      continue;
    }
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(match->at - tick.at);
    delays.worst = std::max(delays.worst, delay);
    delays.least = std::min(delays.least, delay);
    ++delays.heard;
    next = match + 1;
  }
  return delays;
}

}  // namespace breltomi::tests
