/*
 * Runs a private sound server as child processes and watches it from outside with pactl. The
 * constructor settles paths and environments, so clients can be set up before start() launches
 * anything; start() then polls until the sink is listed. The kept pids serve the signals and the
 * processor time, while the process objects own the children. MonitorRecording runs parec into a
 * temporary file and turns it into samples when stopped.
 */
#include "support/sound_server.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

std::string run_and_read(const std::string& command) {
  return run_to_end({"/bin/sh", "-c", command}, {}).output;
}

// A server process with its output and errors in `log`.
ChildOptions logged(const Environment& environment, const std::string& log) {
  ChildOptions options;
  options.environment = environment;
  options.output = Stream::file(log);
  options.errors = Stream::as_output();
  return options;
}

}  // namespace

SoundServer::SoundServer(SoundServerKind kind, SoundServerStart when) : kind_(kind) {
  const std::string dir = directory_.path();
  const std::string runtime = dir + "/run";
  ::mkdir(runtime.c_str(), 0700);
  ::mkdir((dir + "/home").c_str(), 0700);
  const std::string alsa_config = dir + "/asound.conf";
  // Sends ALSA's default device to the PulseAudio plugin, so ALSA clients reach this server too.
  write_file(alsa_config, "pcm.!default { type pulse }\nctl.!default { type pulse }\n");
  server_environment_ = {{"XDG_RUNTIME_DIR", runtime}, {"HOME", dir + "/home"}};
  if (kind == SoundServerKind::pulseaudio) {
    sink_ = "null";
    socket_ = dir + "/native";
  } else {
    // WirePlumber makes the dummy sink auto_null when there is no card.
    sink_ = "auto_null";
    socket_ = runtime + "/pulse/native";
    server_environment_.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus");
  }
  // Copied before the client settings are added, so the server processes are not given
  // PULSE_SERVER or this ALSA configuration.
  client_environment_ = server_environment_;
  client_environment_.emplace_back("PULSE_SERVER", "unix:" + socket_);
  client_environment_.emplace_back("ALSA_CONFIG_PATH", alsa_config);
  if (when == SoundServerStart::now) {
    start();
  } else {
    // ready() only tests whether `problem_` is empty, so a server not yet started needs a text
    // here; start() clears it.
    problem_ = "not started yet";
  }
}

bool SoundServer::start() {
  const std::string dir = directory_.path();
  problem_.clear();
  server_pids_.clear();
  if (kind_ == SoundServerKind::pulseaudio) {
    // Root may run a per-user server; no session, no autospawn, anonymous
    // clients on a socket of its own, a null sink at the program's format.
    processes_.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
            "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1", "-L",
            "module-null-sink sink_name=null rate=48000 channels=1 format=s16le"},
        logged(server_environment_, dir + "/pulseaudio.log")));
    server_pids_.push_back(processes_.back()->pid());
  } else {
    // The bus comes first because the PipeWire processes are pointed at it. Its pid is not put in
    // `server_pids_`, so pause, resume and cpu_ns leave it out.
    const std::string bus = "unix:path=" + dir + "/run/bus";
    processes_.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + bus},
        logged(server_environment_, dir + "/dbus.log")));
    for (const char* name : {"pipewire", "wireplumber", "pipewire-pulse"}) {
      // A fixed pause gives the process before time to come up; whether all of them did shows only
      // in wait_for_sink.
      std::this_thread::sleep_for(200ms);
      processes_.push_back(std::make_unique<ChildProcess>(
          std::vector<std::string>{name}, logged(server_environment_, dir + "/" + name + ".log")));
      server_pids_.push_back(processes_.back()->pid());
    }
  }
  if (!wait_for_sink(10s)) {
    problem_ = "no sink " + sink_ + " on the " +
               (kind_ == SoundServerKind::pulseaudio ? "PulseAudio" : "PipeWire") +
               " server; see the logs in " + dir;
    return false;
  }
  return true;
}

void SoundServer::kill() {
  // Every server process gets its signal before any object is destroyed, so none has time to shut
  // down in an orderly way because another went first.
  for (const pid_t pid : server_pids_) ::kill(pid, SIGKILL);
  while (!processes_.empty()) processes_.pop_back();
  // Once a process is gone its pid may be given to another, which a later signal would hit.
  server_pids_.clear();
  // A server that was killed leaves its socket file behind, as after a crash.
}

void SoundServer::pause() {
  for (const pid_t pid : server_pids_) ::kill(pid, SIGSTOP);
}

void SoundServer::resume() {
  for (const pid_t pid : server_pids_) ::kill(pid, SIGCONT);
}

void SoundServer::hold_up(std::chrono::microseconds length) {
  if (server_pids_.empty()) return;
  // Started last: the PulseAudio server itself, or pipewire-pulse.
  const pid_t serving = server_pids_.back();
  ::kill(serving, SIGSTOP);
  // The caller is blocked for the whole `length` as well.
  std::this_thread::sleep_for(length);
  ::kill(serving, SIGCONT);
}

// Popping from the back stops the processes in reverse order, which clearing the vector would not
// promise. The directory with their sockets and logs goes only after this body.
SoundServer::~SoundServer() {
  while (!processes_.empty()) processes_.pop_back();
}

std::string SoundServer::pactl(const std::string& arguments) const {
  std::string command;
  // The variables become assignments in front of the shell command. Values stand between single
  // quotes and so must contain none.
  for (const auto& [name, value] : client_environment_) command += name + "='" + value + "' ";
  // The limit of 5 s keeps a paused server from blocking the test. Error messages are dropped, so
  // a failed query looks like one that found nothing.
  return run_and_read(command + "timeout 5 pactl " + arguments + " 2>/dev/null");
}

// The deadline is checked only between tries, and a try may take 5 s, so a timeout of 10 s can
// last about 15 s.
bool SoundServer::wait_for_sink(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The tab ends the name in pactl's short list: "null" does not match a sink called "null2".
    if (pactl("list short sinks").find(sink_ + "\t") != std::string::npos) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::int64_t SoundServer::cpu_ns() const {
  std::int64_t total = 0;
  // Only the processes of the current start count; after kill() the total is 0.
  for (const pid_t pid : server_pids_) total += process_cpu_ns(pid);
  return total;
}

namespace {

// A line counts once, however often it holds `what`.
int count_lines_with(const std::string& text, const std::string& what) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(what) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace

int SoundServer::running_streams() const {
  // pactl prints one such line for each stream, so counting lines counts streams.
  return count_lines_with(pactl("list sink-inputs"), "Corked: no");
}

int SoundServer::corked_streams() const {
  return count_lines_with(pactl("list sink-inputs"), "Corked: yes");
}

MonitorRecording::MonitorRecording(const SoundServer& server, unsigned rate,
                                   std::chrono::milliseconds latency) {
  char pattern[] = "/tmp/breltomi-monitor-XXXXXX";
  // Creates the file to reserve a unique name; parec opens it by that name, so the descriptor is
  // not needed.
  const int fd = ::mkstemp(pattern);
  if (fd >= 0) ::close(fd);
  path_ = pattern;
  ChildOptions options;
  options.environment = server.client_environment();
  recorder_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"parec", "--device=" + server.monitor(),
                               "--rate=" + std::to_string(rate), "--channels=1", "--format=s16le",
                               "--latency-msec=" + std::to_string(latency.count()), path_},
      options);
}

std::vector<std::int16_t> MonitorRecording::stop() {
  // parec writes what it has and ends on SIGTERM.
  recorder_.reset();
  // The file is complete only once the recorder has ended. It is removed after reading, so a
  // second stop() returns no samples.
  const std::string bytes = file_bytes(path_);
  std::remove(path_.c_str());
  // Two bytes make a sample, and an odd last byte is dropped: 7 bytes give 3 samples. The copy
  // takes s16le bytes as they are, which needs a little-endian machine.
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

}  // namespace breltomi::tests
