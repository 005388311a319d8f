#pragma once
// A desktop sound server started privately for a test: PulseAudio, or
// PipeWire with WirePlumber and its PulseAudio service on a session bus of its
// own, in a fresh runtime directory, with a sink that plays into nothing.
// Clients reach it through its PulseAudio socket, through ALSA's pulse plugin
// (ALSA's default device) and through the PulseAudio tools; everything it
// started is stopped with it. It can also be started only later, stopped and
// continued (as a server kept off the processor), held up now and then, and
// killed and started again on the same socket. What the server itself saw
// go wrong (PipeWire's graph cycles that did not finish, PulseAudio's
// underruns) is there to tell a stalled server from a stalled client, and a
// recording of its sink is made by a client that runs outside the process
// that is held up.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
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

enum class SoundServerStart { now, later };

using SteadyTime = std::chrono::steady_clock::time_point;

// One hold-up of the serving process: when it was stopped, and for how long
// it really was (from the stop to the continue, as sent).
struct HoldUp {
  SteadyTime at{};
  std::chrono::nanoseconds length{0};
};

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
  // PulseAudio service) for `length`, as a busy machine holds it up; the
  // hold-up as it was. Only as exact as the calling thread wakes: see
  // HoldUps.
  HoldUp hold_up(std::chrono::microseconds length);

  SoundServerKind kind() const { return kind_; }
  // Where its logs are.
  const std::string& directory() const { return directory_.path(); }
  // When its serving process was last started (PulseAudio's log times count
  // from there).
  SteadyTime started() const { return started_; }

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
  SteadyTime started_{};
};

// What a thread could get to keep time against a loaded machine: SCHED_FIFO,
// else nice -11, else nothing; said as "SCHED_FIFO", "nice -11" or "nice 0".
std::string raise_this_thread();

// Holds the serving process of `server` up for `length` every `every`, from
// a thread raised by raise_this_thread(), so that each hold-up lasts what it
// is asked, whatever else the machine runs; each one is timed.
class HoldUps {
 public:
  HoldUps(SoundServer& server, std::chrono::microseconds length, std::chrono::milliseconds every);
  ~HoldUps();
  HoldUps(const HoldUps&) = delete;
  HoldUps& operator=(const HoldUps&) = delete;

  // Ends the hold-ups; every one there was.
  std::vector<HoldUp> stop();
  // The thread's priority, as raise_this_thread() said it.
  std::string priority() const;

 private:
  mutable std::mutex mutex_;
  std::vector<HoldUp> held_;
  std::string priority_;
  std::jthread thread_;
};

// Something the server saw go wrong, and when.
struct ServerEvent {
  SteadyTime at{};
  std::string what;
  // A PipeWire node that missed cycles: its name, and how long they were.
  std::string node;
  std::chrono::microseconds missed{0};
};

// What the server saw while it was watched. PipeWire, from its profiler: the
// graph's cycles and how long they were (the quantum), each run of cycles in
// which a node had not finished when the next began (an xrun: that node's
// block was not played, or not recorded), and each cycle the graph's timer
// came late (the server itself kept off the processor). PulseAudio, from its
// log: each underrun of a stream (the sink found its queue empty).
struct ServerAccount {
  // Cycles a node missed, or underruns.
  int xruns = 0;
  std::vector<ServerEvent> events;
  // The whole account in a few lines, times in seconds from `reference`.
  std::string text(SteadyTime reference) const;
  std::string summary;  // cycles and quanta, or how much of the log was read
};

class ServerWatch {
 public:
  explicit ServerWatch(const SoundServer& server);
  ~ServerWatch();
  ServerWatch(const ServerWatch&) = delete;
  ServerWatch& operator=(const ServerWatch&) = delete;

  ServerAccount stop();

 private:
  void read_profile();

  const SoundServer& server_;
  std::size_t log_offset_ = 0;
  std::unique_ptr<ChildProcess> profiler_;
  std::thread reader_;
  // Each row of the profiler's output, stamped as it came.
  std::vector<std::pair<SteadyTime, std::string>> rows_;
};

// A recording of a source: 16-bit mono samples, and when each was played on
// the steady clock.
struct TimedSamples {
  std::vector<std::int16_t> samples;
  // When sample 0 played; SteadyTime::max() when none came.
  SteadyTime first = SteadyTime::max();
  unsigned rate = 0;
  // From sample `from` on (up to the next piece), sample s played at
  // `zero` + s / rate. A piece begins where the recording lacks time (a
  // block the recorder never got) or the sink's blocks came sooner.
  struct Piece {
    std::size_t from = 0;
    SteadyTime zero{};
  };
  std::vector<Piece> pieces;

  SteadyTime time_of(std::size_t sample) const;
  bool timed() const { return first != SteadyTime::max(); }
  // Where the recording lacks more than `at_least` of time, and how much.
  std::vector<std::pair<std::size_t, std::chrono::nanoseconds>> lost(
      std::chrono::nanoseconds at_least) const;
};

// Records what the server's sink plays, from its monitor, as 16-bit mono
// samples. Through PulseAudio with parec, asking for `latency` between the
// sound and the recording. Through PipeWire with pw-record, a client of the
// graph itself, outside PipeWire's PulseAudio service that HoldUps stops: a
// recorder inside it would lose what it loses. pw-record asks for the
// 512-frame (10.7 ms) cycle that the program asks for and the tests assume:
// a shorter ask halves the cycle under the program, and a longer one raises
// the latency the server reports to the program's stream (74-84 ms where it
// is 15-26 ms, at 2048 frames). It is handed each cycle's block as the cycle
// begins, so its arrivals run a constant 30 ms or so behind what the
// program's stream reports: for the time from a tick to its sound, parec
// through PipeWire's service at 20 ms (Recorder::parec) agrees with the
// server's account (both 17-28 ms) and leaves the cycle at 512 frames.
//
// The samples come through a pipe and every piece is stamped as it arrives.
// A piece can only arrive after its samples were played (parec), or once
// the graph's cycle that plays them began (pw-record), and the sink plays
// them at its rate, so the earliest arrival in the half second from a
// sample on, less the samples between, fixes when that sample played; what
// a piece waited on its way (the recorder's latency, the pipe, the
// scheduler) drops out, all but the least wait. A block the recorder never
// got makes the arrivals after it later than their samples say: the
// recording's time moves on there (TimedSamples::pieces). So does a change
// of PipeWire's quantum, which hands the recorder its blocks sooner or
// later against the clock (by 58 ms between 2048 and 512 frames).
class MonitorRecording {
 public:
  // Which client records: pw-record on PipeWire, or parec on both.
  enum class Recorder { outside_the_service, parec };
  MonitorRecording(const SoundServer& server, unsigned rate,
                   std::chrono::milliseconds latency = std::chrono::milliseconds(20),
                   Recorder recorder = Recorder::outside_the_service);
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

  // Ends the recording; the samples recorded.
  std::vector<std::int16_t> stop();
  // Ends the recording; the samples and their times.
  TimedSamples stop_timed();

 private:
  void read_all();

  unsigned rate_;
  unsigned channels_;
  std::unique_ptr<ChildProcess> recorder_;
  std::thread reader_;
  std::vector<std::uint8_t> bytes_;
  // When each piece came, in nanoseconds of the steady clock, its first
  // frame, and the frames that had played by then.
  struct Arrival {
    std::int64_t at;
    std::size_t from;
    std::size_t played;
  };
  std::vector<Arrival> arrivals_;
};

}  // namespace breltomi::tests
