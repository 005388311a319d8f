#pragma once
// A process the tests start and always take down again: killed (with its
// process group) and reaped when the object goes, whatever the test did, and
// killed by the system when the test process dies first.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace breltomi::tests {

using Environment = std::vector<std::pair<std::string, std::string>>;

class ChildProcess {
 public:
  // Starts `argv` with `environment` added to this process's, standard output
  // and error into `output_path` (or /dev/null), and standard input from a
  // pipe when `piped_input` (else /dev/null). Throws when it cannot fork.
  ChildProcess(const std::vector<std::string>& argv, const Environment& environment,
               const std::string& output_path = {}, bool piped_input = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Writes to the piped standard input; false when it is gone.
  bool send(const std::string& bytes);
  void close_input();
  // Waits for the process to end by itself; its exit status, or nullopt when
  // it did not end in time or ended by a signal.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  // Asks it to end (SIGTERM), then kills it after `grace`; reaps it.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
  bool running();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// Processor time that process `pid` has had so far, all its threads
// together, in nanoseconds (from the scheduler's own accounting).
std::int64_t process_cpu_ns(pid_t pid);

}  // namespace breltomi::tests
