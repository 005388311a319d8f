#pragma once
// Processes the tests start: a program (argv) or a function run in a forked
// child, with its standard streams on /dev/null, pipes, a file or a
// pseudo-terminal. Every child starts with default signal dispositions, is
// taken down again when the object goes (killed with its process group and
// reaped), and is killed by the system when the test process dies first.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace breltomi::tests {

// How a child ended, if it did.
struct ExitStatus {
  enum class How { running, exited, signaled };
  How how = How::running;
  int value = 0;  // exit code or signal number

  static ExitStatus exited_with(int code) { return {How::exited, code}; }
  static ExitStatus killed_by(int signal_number) { return {How::signaled, signal_number}; }
  // From the status waitpid() gives.
  static ExitStatus from_wait_status(int wait_status);
  bool operator==(const ExitStatus&) const = default;
};
void PrintTo(const ExitStatus& status, std::ostream* out);

// Variables added to (or replaced in) this process's environment.
using Environment = std::vector<std::pair<std::string, std::string>>;

// Where one standard stream of a child goes.
struct Stream {
  enum class Kind { null, pipe, file, as_output, inherit, closed };
  Kind kind = Kind::null;
  std::string path;  // of a file, created or emptied

  static Stream null() { return {}; }
  static Stream pipe() { return {Kind::pipe, {}}; }
  static Stream file(std::string path) { return {Kind::file, std::move(path)}; }
  // Standard error only: the same open file as standard output.
  static Stream as_output() { return {Kind::as_output, {}}; }
  // This process's own stream.
  static Stream inherit() { return {Kind::inherit, {}}; }
  // No descriptor at all.
  static Stream closed() { return {Kind::closed, {}}; }
};

struct ChildOptions {
  Environment environment;
  // Where the child starts; empty keeps the current directory.
  std::string directory;
  Stream input;
  Stream output;
  Stream errors;
  // A pseudo-terminal's slave side: the child runs in a session of its own
  // with it as controlling terminal and as its three standard streams (the
  // streams above are then not used).
  int terminal = -1;
  // Descriptors of this process the child must not keep (a terminal's master
  // side, say, when a function runs in the child without an exec).
  std::vector<int> close_in_child;
};

class ChildProcess {
 public:
  // Executes argv[0] (looked up in PATH) with its arguments.
  ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  // Runs `body` in the forked child, which then exits with what it returned.
  ChildProcess(const std::function<int()>& body, const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // This side of the piped streams; -1 for a stream that is not piped or
  // has been closed.
  int input_fd() const { return input_; }
  int output_fd() const { return output_; }
  int errors_fd() const { return errors_; }
  // Writes everything to the piped standard input, waiting as need be; false
  // when it is gone.
  bool send(const std::string& bytes);
  void close_input();
  // Closes this side of the piped standard output or error.
  void close_output();
  void close_errors();

  // How the child stands now, without waiting.
  ExitStatus status();
  bool running() { return status().how == ExitStatus::How::running; }
  // Waits up to `timeout` for the child to end by itself; How::running when
  // it has not.
  ExitStatus wait(std::chrono::milliseconds timeout);
  // Sends a signal to the child alone.
  void signal(int signal_number);
  // Asks the child (and its process group) to end with SIGTERM, kills it
  // after `grace`, and reaps it.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

 private:
  void start(const std::function<void()>& child_main, const ChildOptions& options);
  void reap(bool block);

  pid_t pid_ = -1;
  bool own_group_ = true;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  ExitStatus status_;
};

// A child run to its end with its standard streams on pipes: what it wrote,
// and how it ended.
struct RedirectedRun {
  std::string output;  // every byte written to standard output
  std::string errors;  // every byte written to standard error
  ExitStatus status;   // killed by SIGKILL when it timed out
  bool timed_out = false;
  // For each piece of output as it was read: when it came (from the start)
  // and how long the output was with it.
  std::vector<std::pair<std::chrono::milliseconds, std::size_t>> output_times;

  // When the byte at `offset` of the output came; -1 ms when it never did.
  std::chrono::milliseconds time_of_output_byte(std::size_t offset) const;
};

// Runs argv until it ends, killed after `timeout`. Its standard input is a
// pipe fed with `input` and closed after the last byte, its output and
// errors pipes whose bytes are collected, except for the streams that
// `options` sets to anything but Stream::null().
RedirectedRun run_to_end(const std::vector<std::string>& argv, const std::string& input,
                         ChildOptions options = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));
// The same with `body` run in the forked child in place of a program.
RedirectedRun run_to_end(const std::function<int()>& body, const std::string& input,
                         ChildOptions options = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Processor time that process `pid` has had so far, all its threads
// together, in nanoseconds (from the scheduler's own accounting).
std::int64_t process_cpu_ns(pid_t pid);

// The threads of process `pid` now, by thread id; with `name`, only those
// called so.
std::vector<pid_t> thread_ids(pid_t pid, const std::string& name = {});

// What the scheduler has counted for one thread so far: its processor time,
// its time runnable but waiting for a processor, and how many times it was
// put on a processor (each wake-up is one).
struct ThreadRuns {
  std::int64_t cpu_ns = 0;
  std::int64_t waiting_ns = 0;
  std::int64_t slices = 0;
};
ThreadRuns thread_runs(pid_t pid, pid_t tid);

}  // namespace breltomi::tests
