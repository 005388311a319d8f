#include "support/sound_server.h"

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

SoundServer::SoundServer(SoundServerKind kind) {
  const std::string dir = directory_.path();
  const std::string runtime = dir + "/run";
  ::mkdir(runtime.c_str(), 0700);
  ::mkdir((dir + "/home").c_str(), 0700);
  const std::string alsa_config = dir + "/asound.conf";
  write_file(alsa_config, "pcm.!default { type pulse }\nctl.!default { type pulse }\n");
  Environment environment = {{"XDG_RUNTIME_DIR", runtime}, {"HOME", dir + "/home"}};
  std::string socket;
  if (kind == SoundServerKind::pulseaudio) {
    // Root may run a per-user server; no session, no autospawn, anonymous
    // clients on a socket of its own, a null sink at the program's format.
    sink_ = "null";
    socket = dir + "/native";
    processes_.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
            "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
            "module-null-sink sink_name=null rate=48000 channels=1 format=s16le"},
        logged(environment, dir + "/pulseaudio.log")));
  } else {
    // WirePlumber makes the dummy sink auto_null when there is no card.
    sink_ = "auto_null";
    socket = runtime + "/pulse/native";
    const std::string bus = "unix:path=" + runtime + "/bus";
    processes_.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + bus},
        logged(environment, dir + "/dbus.log")));
    environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus);
    for (const char* name : {"pipewire", "wireplumber", "pipewire-pulse"}) {
      std::this_thread::sleep_for(200ms);
      processes_.push_back(std::make_unique<ChildProcess>(
          std::vector<std::string>{name}, logged(environment, dir + "/" + name + ".log")));
    }
  }
  for (std::size_t i = kind == SoundServerKind::pulseaudio ? 0 : 1; i < processes_.size(); ++i) {
    server_pids_.push_back(processes_[i]->pid());
  }
  client_environment_ = environment;
  client_environment_.emplace_back("PULSE_SERVER", "unix:" + socket);
  client_environment_.emplace_back("ALSA_CONFIG_PATH", alsa_config);
  if (!wait_for_sink(10s)) {
    problem_ = "no sink " + sink_ + " on the " +
               (kind == SoundServerKind::pulseaudio ? "PulseAudio" : "PipeWire") +
               " server; see the logs in " + dir;
  }
}

SoundServer::~SoundServer() {
  while (!processes_.empty()) processes_.pop_back();
}

std::string SoundServer::pactl(const std::string& arguments) const {
  std::string command;
  for (const auto& [name, value] : client_environment_) command += name + "='" + value + "' ";
  return run_and_read(command + "timeout 5 pactl " + arguments + " 2>/dev/null");
}

bool SoundServer::wait_for_sink(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pactl("list short sinks").find(sink_ + "\t") != std::string::npos) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::int64_t SoundServer::cpu_ns() const {
  std::int64_t total = 0;
  for (const pid_t pid : server_pids_) total += process_cpu_ns(pid);
  return total;
}

namespace {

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
  return count_lines_with(pactl("list sink-inputs"), "Corked: no");
}

int SoundServer::corked_streams() const {
  return count_lines_with(pactl("list sink-inputs"), "Corked: yes");
}

MonitorRecording::MonitorRecording(const SoundServer& server, unsigned rate) {
  char pattern[] = "/tmp/breltomi-monitor-XXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd >= 0) ::close(fd);
  path_ = pattern;
  ChildOptions options;
  options.environment = server.client_environment();
  recorder_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"parec", "--device=" + server.monitor(),
                               "--rate=" + std::to_string(rate), "--channels=1", "--format=s16le",
                               "--latency-msec=20", path_},
      options);
}

std::vector<std::int16_t> MonitorRecording::stop() {
  // parec writes what it has and ends on SIGTERM.
  recorder_.reset();
  const std::string bytes = file_bytes(path_);
  std::remove(path_.c_str());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

}  // namespace breltomi::tests
