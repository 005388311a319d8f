/*
 * Runs parec on a sound server's monitor, dates its samples, and measures how long after their
 * ticks the sounds come. The constructor starts the child and a thread in read_all(), which
 * gathers bytes until the pipe ends; stop() joins it and hands the samples over. recorded_edges()
 * turns them into dated edges for edge_delays() to pair with ticks. The thread shares bytes_ and
 * first_ns_ without a lock, so they may be read only after the join.
 */
#include "support/timed_recording.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "support/alsa_capture.h"

namespace breltomi::tests {

using Clock = std::chrono::steady_clock;

Clock::time_point TimedSamples::time_of(std::size_t sample) const {
  return first + std::chrono::nanoseconds(static_cast<std::int64_t>(sample) * 1'000'000'000 / rate);
}

TimedMonitorRecording::TimedMonitorRecording(const SoundServer& server, unsigned rate,
                                             std::chrono::milliseconds latency)
    : rate_(rate) {
  ChildOptions options;
  options.environment = server.client_environment();
  options.output = Stream::pipe();
  recorder_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"parec", "--device=" + server.monitor(),
                               "--rate=" + std::to_string(rate), "--channels=1", "--format=s16le",
                               "--latency-msec=" + std::to_string(latency.count())},
      options);
  reader_ = std::thread([this] { read_all(); });
}

TimedMonitorRecording::~TimedMonitorRecording() {
  // Destroying a thread that is still joinable would end the program; after an earlier stop() it
  // no longer is.
  if (reader_.joinable()) stop();
}

void TimedMonitorRecording::read_all() {
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::read(recorder_->output_fd(), buffer, sizeof buffer);
    if (n <= 0) return;
    const std::int64_t now = Clock::now().time_since_epoch().count();
    bytes_.insert(bytes_.end(), buffer, buffer + n);
    const auto before = static_cast<std::int64_t>(bytes_.size() / 2);
    // This is the latest that sample 0 can have played. At 48000 Hz, 9600 bytes are 4800 samples
    // or 100 ms, so if they are all in at 5.130 s it played by 5.030 s.
    first_ns_ = std::min(first_ns_, now - before * 1'000'000'000 / rate_);
  }
}

TimedSamples TimedMonitorRecording::stop() {
  // parec ends on SIGTERM; the pipe then ends the reader.
  recorder_->stop();
  reader_.join();
  TimedSamples result;
  result.rate = rate_;
  result.samples.resize(bytes_.size() / 2);
  std::memcpy(result.samples.data(), bytes_.data(), result.samples.size() * 2);
  result.first = Clock::time_point(std::chrono::nanoseconds(first_ns_));
  return result;
}

std::vector<SoundEdge> recorded_edges(const TimedSamples& recording) {
  std::vector<SoundEdge> edges;
  const std::vector<SampleRun> runs = sample_runs(recording.samples);
  // The first run has no change before it, so it gives no edge.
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
    // The search also halts at an edge past the window, so kind and time are checked again. A miss
    // takes no edge from the later ticks.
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
