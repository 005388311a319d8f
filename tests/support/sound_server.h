#pragma once
// A desktop sound server started privately for a test: PulseAudio, or
// PipeWire with WirePlumber and its PulseAudio service on a session bus of its
// own, in a fresh runtime directory, with a sink that plays into nothing.
// Clients reach it through its PulseAudio socket, through ALSA's pulse plugin
// (ALSA's default device) and through the PulseAudio tools; everything it
// started is stopped with it. It can also be started only later, stopped and
// continued (as a server kept off the processor), and killed and started
// again on the same socket.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/sandbox.h"

namespace breltomi::tests {

enum class SoundServerKind { pulseaudio, pipewire };

// Under ThreadSanitizer the audio thread runs many times slower, and a
// stream through a sound server loses the odd block (a 5 ms hole, seen under
// load): a recording checked to 3 ms then measures the machine's load. Such
// checks run in the other builds.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool exact_timing_checked = false;
#else
inline constexpr bool exact_timing_checked = true;
#endif

// A whole run recorded through a server is checked to 3 ms for every tone.
// Other work on a busy machine (or the server itself, or the recorder) can
// lose the odd block of one such run; a fault of ours shows in every run.
// So a run that is not exact is made once more, from a new server, and the
// second must be.
inline constexpr int whole_run_attempts = 2;

enum class SoundServerStart { now, later };

class SoundServer {
 public:
  // Started at once, or only at start().
  explicit SoundServer(SoundServerKind kind, SoundServerStart when = SoundServerStart::now);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Whether the server answers and has its sink; why not in `problem()`.
  bool ready() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

  // Starts the server's processes and waits for its sink; false (with the
  // reason in `problem()`) when the sink did not come.
  bool start();
  // Kills every process of the server at once, as a crash does.
  void kill();
  // Stops (SIGSTOP) or continues (SIGCONT) every process of the server.
  void pause();
  void resume();
  // Stops the process that serves the clients (PulseAudio, or PipeWire's
  // PulseAudio service) for `length`, as a busy machine holds it up.
  void hold_up(std::chrono::microseconds length);

  // What a client process needs in its environment to play on the server;
  // known before the server starts.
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

  SoundServerKind kind_;
  ScopedTempDir directory_;
  std::string sink_;
  std::string socket_;
  Environment server_environment_;
  Environment client_environment_;
  // Started in this order, stopped in reverse.
  std::vector<std::unique_ptr<ChildProcess>> processes_;
  std::vector<pid_t> server_pids_;
  std::string problem_;
};

// Records a source of a sound server (with parec) as 16-bit mono samples,
// asking the server for `latency` between the sound and the recording.
class MonitorRecording {
 public:
  MonitorRecording(const SoundServer& server, unsigned rate,
                   std::chrono::milliseconds latency = std::chrono::milliseconds(20));
  // Ends the recording; the samples recorded.
  std::vector<std::int16_t> stop();

 private:
  std::string path_;
  std::unique_ptr<ChildProcess> recorder_;
};

}  // namespace breltomi::tests
