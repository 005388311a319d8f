#include "support/sound_server.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <map>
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
    // Its debug log, timed from its start, says when a stream ran dry.
    started_ = std::chrono::steady_clock::now();
    processes_.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--log-target=stderr", "--log-level=debug", "--log-time=1", "-L",
            "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1", "-L",
            "module-null-sink sink_name=null rate=48000 channels=1 format=s16le"},
        logged(server_environment_, dir + "/pulseaudio.log")));
    server_pids_.push_back(processes_.back()->pid());
  } else {
    const std::string bus = "unix:path=" + dir + "/run/bus";
    processes_.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + bus},
        logged(server_environment_, dir + "/dbus.log")));
    for (const char* name : {"pipewire", "wireplumber", "pipewire-pulse"}) {
      std::this_thread::sleep_for(200ms);
      started_ = std::chrono::steady_clock::now();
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

namespace {

timespec monotonic(SteadyTime at) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
  return {static_cast<time_t>(ns.count() / 1'000'000'000),
          static_cast<long>(ns.count() % 1'000'000'000)};
}

}  // namespace

HoldUp SoundServer::hold_up(std::chrono::microseconds length) {
  if (server_pids_.empty()) return {};
  // Started last: the PulseAudio server itself, or pipewire-pulse.
  const pid_t serving = server_pids_.back();
  const SteadyTime at = std::chrono::steady_clock::now();
  ::kill(serving, SIGSTOP);
  // To an absolute time, on the clock steady_clock reads.
  const timespec until = monotonic(at + length);
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  ::kill(serving, SIGCONT);
  return {at, std::chrono::steady_clock::now() - at};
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

namespace {

// A client of the server that watches or records it, run so that a loaded
// machine's other work does not keep it from the blocks the server hands
// it: SCHED_FIFO below the servers' own threads, else nice -11, else as it
// is.
std::unique_ptr<ChildProcess> raised(const std::vector<std::string>& argv,
                                     const ChildOptions& options) {
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  return std::make_unique<ChildProcess>(
      [&arguments] {
        sched_param param{};
        param.sched_priority = 10;
        if (::sched_setscheduler(0, SCHED_FIFO, &param) != 0) {
          ::setpriority(PRIO_PROCESS, 0, -11);
        }
        ::execvp(arguments[0], arguments.data());
        return 127;
      },
      options);
}

}  // namespace

std::string raise_this_thread() {
  sched_param param{};
  param.sched_priority = 20;
  if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0) return "SCHED_FIFO";
  const auto self = static_cast<id_t>(::gettid());
  if (::setpriority(PRIO_PROCESS, self, -11) == 0) return "nice -11";
  return "nice " + std::to_string(::getpriority(PRIO_PROCESS, self));
}

HoldUps::HoldUps(SoundServer& server, std::chrono::microseconds length,
                 std::chrono::milliseconds every)
    : thread_([this, &server, length, every](std::stop_token stop) {
        const std::string priority = raise_this_thread();
        {
          const std::lock_guard lock(mutex_);
          priority_ = priority;
        }
        std::mutex sleeping;
        std::condition_variable_any woken;
        for (SteadyTime next = std::chrono::steady_clock::now(); !stop.stop_requested();) {
          const HoldUp held = server.hold_up(length);
          {
            const std::lock_guard lock(mutex_);
            held_.push_back(held);
          }
          next += every;
          std::unique_lock lock(sleeping);
          woken.wait_until(lock, stop, next, [] { return false; });
        }
      }) {}

HoldUps::~HoldUps() {
  stop();
}

std::vector<HoldUp> HoldUps::stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  const std::lock_guard lock(mutex_);
  return held_;
}

std::string HoldUps::priority() const {
  const std::lock_guard lock(mutex_);
  return priority_;
}

namespace {

double seconds_from(SteadyTime reference, SteadyTime at) {
  return std::chrono::duration<double>(at - reference).count();
}

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(separator, from)) != std::string::npos; from = at + 1) {
    fields.push_back(line.substr(from, at - from));
  }
  fields.push_back(line.substr(from));
  return fields;
}

long long number(const std::string& field) {
  return std::strtoll(field.c_str(), nullptr, 10);
}

// The profiler's output: 4 columns for the graph's driver (the time from the
// previous cycle's start, its own time, the delay and the cycle, in
// microseconds; the first two both set to 1.4 cycles when either is over 1.3),
// then 8 for each node that follows it: its id, when it was signalled, woke
// and finished, how long it waited and ran, and its state when the cycle was
// counted (3 when it had finished).
constexpr std::size_t driver_columns = 4;
constexpr std::size_t follower_columns = 8;
constexpr int finished = 3;

// The names of the nodes in the profiler's column order, from the
// `logging follower ID ("NAME")` lines among its rows.
std::vector<std::string> follower_names(
    const std::vector<std::pair<SteadyTime, std::string>>& rows) {
  std::vector<std::string> names;
  for (auto [arrived, line] : rows) {
    const std::string mark = "logging follower ";
    const std::size_t at = line.find(mark);
    if (at == std::string::npos) continue;
    line.erase(0, at);
    const std::size_t open = line.find("(\"");
    const std::size_t close = line.rfind("\")");
    const std::string id = line.substr(mark.size(), line.find(' ', mark.size()) - mark.size());
    names.push_back((open != std::string::npos && close > open
                         ? line.substr(open + 2, close - open - 2)
                         : std::string("?")) +
                    " (node " + id + ")");
  }
  return names;
}

}  // namespace

std::string ServerAccount::text(SteadyTime reference) const {
  std::ostringstream out;
  out << summary << "; " << xruns << (xruns == 1 ? " xrun" : " xruns");
  out << std::fixed << std::setprecision(3);
  for (const ServerEvent& event : events) {
    out << "\n  " << seconds_from(reference, event.at) << " s: " << event.what;
  }
  return out.str();
}

ServerWatch::ServerWatch(const SoundServer& server) : server_(server) {
  if (server.kind() == SoundServerKind::pulseaudio) {
    log_offset_ = file_bytes(server.directory() + "/pulseaudio.log").size();
    return;
  }
  ChildOptions options;
  options.environment = server.client_environment();
  options.directory = server.directory();  // for the scripts it leaves at its end
  options.output = Stream::pipe();
  profiler_ = raised({"pw-profiler", "-o", "/dev/stdout"}, options);
  reader_ = std::thread([this] { read_profile(); });
}

ServerWatch::~ServerWatch() {
  if (profiler_) stop();
}

void ServerWatch::read_profile() {
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(profiler_->output_fd(), buffer, sizeof buffer);
    if (n <= 0) return;
    const SteadyTime now = std::chrono::steady_clock::now();
    pending.append(buffer, static_cast<std::size_t>(n));
    // Its progress goes to the same output, each report ending in a
    // carriage return.
    for (std::size_t end; (end = pending.find_first_of("\r\n")) != std::string::npos;) {
      rows_.emplace_back(now, pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
}

ServerAccount ServerWatch::stop() {
  ServerAccount account;
  if (server_.kind() == SoundServerKind::pulseaudio) {
    const std::string log = file_bytes(server_.directory() + "/pulseaudio.log");
    std::istringstream lines(log.size() > log_offset_ ? log.substr(log_offset_) : std::string());
    int lines_read = 0;
    for (std::string line; std::getline(lines, line); ++lines_read) {
      // "(   2.016|   0.000) D: [null-sink] protocol-native.c: Implicit underrun of 'NAME'"
      const std::size_t what = line.find(" underrun of '");
      if (line.empty() || line[0] != '(' || what == std::string::npos) continue;
      const double seconds = std::strtod(line.c_str() + 1, nullptr);
      const std::size_t from = line.rfind(": ", what);
      ++account.xruns;
      account.events.push_back(
          {server_.started() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::duration<double>(seconds)),
           "PulseAudio: " + line.substr(from == std::string::npos ? 0 : from + 2),
           {},
           {}});
    }
    account.summary = "PulseAudio's log: " + std::to_string(lines_read) + " lines while watched";
    return account;
  }
  if (!profiler_) return account;  // stopped before
  profiler_->stop();
  reader_.join();
  profiler_.reset();
  const std::vector<std::string> names = follower_names(rows_);
  // A row whose cycle began no later than the one before repeats that
  // cycle (the profiler counts a cycle that did not finish twice).
  std::vector<std::vector<std::string>> rows;
  std::vector<std::int64_t> arrived;
  for (const auto& [at, row] : rows_) {
    std::vector<std::string> fields = split(row, '\t');
    if (fields.size() < driver_columns || number(fields[0]) <= 0) continue;
    rows.push_back(std::move(fields));
    arrived.push_back(at.time_since_epoch().count());
  }
  // Each cycle's start from the time between cycles, and against the steady
  // clock from the rows' arrivals: each row came after its cycle, so the
  // earliest arrival from a row on, less the cycles between, fixes when it
  // began (as for a recording's samples).
  std::vector<std::int64_t> since_first(rows.size());
  for (std::size_t r = 1; r < rows.size(); ++r) {
    since_first[r] = since_first[r - 1] + number(rows[r][0]) * 1000;
  }
  std::vector<SteadyTime> times(rows.size());
  std::int64_t zero = INT64_MAX;
  for (std::size_t r = rows.size(); r-- > 0;) {
    zero = std::min(zero, arrived[r] - since_first[r]);
    times[r] = SteadyTime(std::chrono::nanoseconds(zero + since_first[r]));
  }
  std::map<long long, int> cycles;  // by length in microseconds
  // A run of cycles that one node (or the driver, -1) missed is one event:
  // the event of each who missed the cycle before, and how many it missed.
  std::map<long, std::size_t> missing;
  std::vector<int> missed_cycles;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    const long long cycle_us = number(row[3]);
    ++cycles[cycle_us];
    std::map<long, std::size_t> still_missing;
    auto missed = [&](long who, const std::string& node, const std::string& what) {
      if (who >= 0) ++account.xruns;
      const auto before = missing.find(who);
      const std::size_t event = before != missing.end() ? before->second : account.events.size();
      if (before == missing.end()) {
        account.events.push_back({times[r], what, node, {}});
        missed_cycles.push_back(0);
      }
      ++missed_cycles[event];
      account.events[event].missed += std::chrono::microseconds(cycle_us);
      still_missing[who] = event;
    };
    // Late against the cycle before, if the quantum has just changed; the
    // first row's time counts from the profiler's start.
    const long long longer = r == 0 ? 0 : std::max(cycle_us, number(rows[r - 1][3]));
    if (r > 0 && (number(row[0]) * 10 > longer * 13 || number(row[1]) * 10 > longer * 13)) {
      missed(-1, {}, "PipeWire: the graph's timer came, or its cycle ended, over 1.3 cycles late");
    }
    for (std::size_t slot = 0; driver_columns + (slot + 1) * follower_columns <= row.size();
         ++slot) {
      const std::size_t at = driver_columns + slot * follower_columns;
      if (row[at].empty() || row[at] == " ") continue;
      const int state = static_cast<int>(number(row[at + 6]));
      if (state == finished) continue;
      const std::string node = slot < names.size() ? names[slot] : "node " + row[at];
      missed(static_cast<long>(slot), node.substr(0, node.find(" (node ")),
             "PipeWire: " + node + (state == 1 ? " had not woken" : " had not finished") +
                 " when the next cycle began");
    }
    missing = std::move(still_missing);
  }
  for (std::size_t e = 0; e < account.events.size(); ++e) {
    if (missed_cycles[e] > 1) {
      account.events[e].what += ", " + std::to_string(missed_cycles[e]) + " cycles in a row";
    }
  }
  std::ostringstream summary;
  summary << "PipeWire's graph: " << rows.size() << " cycles profiled";
  for (const auto& [cycle_us, count] : cycles) {
    summary << ", " << count << " of " << std::fixed << std::setprecision(2)
            << static_cast<double>(cycle_us) / 1000.0 << " ms";
  }
  account.summary = summary.str();
  return account;
}

SteadyTime TimedSamples::time_of(std::size_t sample) const {
  const auto after = std::upper_bound(pieces.begin(), pieces.end(), sample,
                                      [](std::size_t s, const Piece& p) { return s < p.from; });
  const SteadyTime zero = after == pieces.begin() ? first : std::prev(after)->zero;
  return zero + std::chrono::nanoseconds(static_cast<std::int64_t>(sample) * 1'000'000'000 / rate);
}

std::vector<std::pair<std::size_t, std::chrono::nanoseconds>> TimedSamples::lost(
    std::chrono::nanoseconds at_least) const {
  std::vector<std::pair<std::size_t, std::chrono::nanoseconds>> gaps;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const auto gap = pieces[i].zero - pieces[i - 1].zero;
    if (gap > at_least) gaps.emplace_back(pieces[i].from, gap);
  }
  return gaps;
}

MonitorRecording::MonitorRecording(const SoundServer& server, unsigned rate,
                                   std::chrono::milliseconds latency, Recorder recorder)
    : rate_(rate),
      channels_(server.kind() == SoundServerKind::pipewire &&
                        recorder == Recorder::outside_the_service
                    ? 2
                    : 1) {
  ChildOptions options;
  options.environment = server.client_environment();
  options.output = Stream::pipe();
  std::vector<std::string> argv;
  if (channels_ == 1) {
    argv = {"parec",
            "--device=" + server.monitor(),
            "--rate=" + std::to_string(rate),
            "--channels=1",
            "--format=s16le",
            "--latency-msec=" + std::to_string(latency.count())};
  } else {
    // PipeWire's null sink is stereo; its left channel is the stream as
    // played (a mono recording would mix both channels up by 3 dB). It takes
    // the blocks off its stream on its main thread: at nice 0, and even at
    // nice -11, beside a build on the same two cores it lost blocks while
    // the graph missed no cycle (4.1 s and 1.7 s of 10 s), raised to
    // SCHED_FIFO none.
    argv = {"pw-record", "--target",           "auto_null",  "-P", "{ stream.capture.sink = true }",
            "--rate",    std::to_string(rate), "--channels", "2",  "--format",
            "s16",       "--latency",          "512",        "-"};
  }
  recorder_ = raised(argv, options);
  // Room for seconds of sound, so that a reader kept off the processor
  // never holds the recorder up.
  ::fcntl(recorder_->output_fd(), F_SETPIPE_SZ, 1 << 20);
  reader_ = std::thread([this] { read_all(); });
}

MonitorRecording::~MonitorRecording() {
  if (reader_.joinable()) stop_timed();
}

void MonitorRecording::read_all() {
  std::uint8_t buffer[16384];
  const std::size_t frame = 2 * channels_;
  for (;;) {
    const ssize_t n = ::read(recorder_->output_fd(), buffer, sizeof buffer);
    if (n <= 0) return;
    const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    // pw-record is handed each block as its cycle begins, when the block's
    // first frame plays; parec only once its frames have played.
    const std::size_t from = bytes_.size() / frame;
    bytes_.insert(bytes_.end(), buffer, buffer + n);
    arrivals_.push_back({now, from, channels_ == 2 ? from : bytes_.size() / frame});
  }
}

TimedSamples MonitorRecording::stop_timed() {
  // The recorder ends on SIGTERM; the pipe then ends the reader.
  recorder_->stop();
  reader_.join();
  TimedSamples result;
  result.rate = rate_;
  const std::size_t frames = bytes_.size() / (2 * channels_);
  result.samples.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    std::memcpy(&result.samples[i], bytes_.data() + i * 2 * channels_, 2);
  }
  // For each piece, the earliest arrival in the half second from it on, less
  // the frames played by then. Where that moves by more than a millisecond
  // the recording lacks time (or, where the graph's quantum changes, has
  // its blocks sooner), and a new piece begins; a piece takes the earliest
  // of its zeros.
  const std::size_t window = rate_ / 2;
  std::vector<TimedSamples::Piece> pieces;
  std::int64_t latest = 0;
  for (std::size_t i = arrivals_.size(); i-- > 0;) {
    std::int64_t zero = INT64_MAX;
    for (std::size_t j = i; j < arrivals_.size() && arrivals_[j].from <= arrivals_[i].from + window;
         ++j) {
      zero = std::min(zero, arrivals_[j].at - static_cast<std::int64_t>(arrivals_[j].played) *
                                                  1'000'000'000 / rate_);
    }
    const SteadyTime at{std::chrono::nanoseconds(zero)};
    if (!pieces.empty() && std::abs(latest - zero) <= 1'000'000) {
      pieces.back() = {arrivals_[i].from, std::min(at, pieces.back().zero)};
    } else {
      pieces.push_back({arrivals_[i].from, at});
      latest = zero;
    }
  }
  std::reverse(pieces.begin(), pieces.end());
  if (!pieces.empty()) result.first = pieces.front().zero;
  result.pieces = std::move(pieces);
  return result;
}

std::vector<std::int16_t> MonitorRecording::stop() {
  return stop_timed().samples;
}

}  // namespace breltomi::tests
