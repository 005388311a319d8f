#pragma once
// A desktop sound server started privately for a test: PulseAudio, or
// PipeWire with WirePlumber and its PulseAudio service on a session bus of its
// own, in a fresh runtime directory, with a sink that plays into nothing.
// Clients reach it through its PulseAudio socket, through ALSA's pulse plugin
// (ALSA's default device) and through the PulseAudio tools; everything it
// started is stopped with it.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/sandbox.h"

namespace breltomi::tests {

enum class SoundServerKind { pulseaudio, pipewire };

class SoundServer {
 public:
  explicit SoundServer(SoundServerKind kind);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Whether the server answers and has its sink; why not in `problem()`.
  bool ready() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

  // What a client process needs in its environment to play on the server.
  const Environment& client_environment() const { return client_environment_; }
  // The source that records what the sink plays.
  std::string monitor() const { return sink_ + ".monitor"; }
  // Processor time of the server's own processes so far, in nanoseconds.
  std::int64_t cpu_ns() const;
  // How many streams play into the server now that are not corked.
  int running_streams() const;
  // How many streams play into the server now that are corked.
  int corked_streams() const;

 private:
  std::string pactl(const std::string& arguments) const;
  bool wait_for_sink(std::chrono::milliseconds timeout);

  ScopedTempDir directory_;
  std::string sink_;
  Environment client_environment_;
  // Started in this order, stopped in reverse.
  std::vector<std::unique_ptr<ChildProcess>> processes_;
  std::vector<pid_t> server_pids_;
  std::string problem_;
};

// Records a source of a sound server (with parec) as 16-bit mono samples.
class MonitorRecording {
 public:
  MonitorRecording(const SoundServer& server, unsigned rate);
  // Ends the recording; the samples recorded.
  std::vector<std::int16_t> stop();

 private:
  std::string path_;
  std::unique_ptr<ChildProcess> recorder_;
};

}  // namespace breltomi::tests
