/*
 * Starts a child program or a forked function with chosen streams and environment, feeds it input,
 * gathers its output and ends it. Both constructors lay out the environment and hand start() a
 * callable; start() makes the pipes, forks, places the child's streams and keeps the parent's pipe
 * ends in the object. The exit status is taken in once by reap() and kept, and waiting, signalling
 * and stopping rest on it. run_to_end() drives one child from start to exit in a poll loop under a
 * single deadline. The functions at the end read per-thread processor figures from /proc.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace breltomi::tests {
namespace {

using Clock = std::chrono::steady_clock;

// This process's environment with `added` put in, built before the fork so
// that the child only has to point at it.
std::vector<std::string> merged_environment(const Environment& added) {
  std::vector<std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : added) {
      // The '=' right after the name makes it a whole-name match: an added PATH drops "PATH=/bin"
      // but keeps "PATHEXT=x". The length test comes first, so that the index stays inside the
      // entry.
      if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
        replaced = true;
      }
    }
    if (!replaced) merged.emplace_back(entry);
  }
  for (const auto& [name, value] : added) merged.push_back(name + "=" + value);
  return merged;
}

// The pointers lead into the strings themselves, so `strings` must outlive the result and stay
// unchanged. The null at the end is what exec and environ need to find the end of the list.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: defaults for every signal the test runner may have ignored
// or blocked, so that the child meets its signals as from a shell.
void reset_signals() {
  for (int s = 1; s < NSIG; ++s) {
    // The system lets no process change what these two signals do.
    if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The descriptor that becomes standard stream `number` of the child; -1 for
// one to leave closed.
int open_stream(const Stream& stream, int number, int pipe_end) {
  const bool for_input = number == 0;
  switch (stream.kind) {
    case Stream::Kind::inherit:
      return number;
    case Stream::Kind::closed:
      return -1;
    case Stream::Kind::pipe:
      return pipe_end;
    case Stream::Kind::file:
      return for_input ? ::open(stream.path.c_str(), O_RDONLY)
                       : ::open(stream.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // as_output has a meaning only for the error stream, which start() handles before it comes
    // here; on another stream it gives /dev/null like null.
    case Stream::Kind::null:
    case Stream::Kind::as_output:
      break;
  }
  return ::open("/dev/null", for_input ? O_RDONLY : O_WRONLY);
}

struct Pipe {
  int read = -1;
  int write = -1;
  void open() {
    int fds[2];
    // Close-on-exec drops both ends when the child runs a program; the copies dup2 makes at 0, 1
    // and 2 do not inherit the flag and stay open.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
  void close_both() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
    read = write = -1;
  }
};

}  // namespace

ExitStatus ExitStatus::from_wait_status(int wait_status) {
  if (WIFEXITED(wait_status)) return exited_with(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return killed_by(WTERMSIG(wait_status));
  return {};
}

// GoogleTest finds this by its name and argument type, and prints a status in words when a
// comparison fails.
void PrintTo(const ExitStatus& status, std::ostream* out) {
  switch (status.how) {
    case ExitStatus::How::running:
      *out << "still running";
      break;
    case ExitStatus::How::exited:
      *out << "exit status " << status.value;
      break;
    case ExitStatus::How::signaled:
      *out << "killed by signal " << status.value << " (" << ::strsignal(status.value) << ")";
      break;
  }
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  if (argv.empty()) throw std::invalid_argument("no program to run");
  std::vector<std::string> arguments = argv;
  std::vector<char*> argp = pointers_to(arguments);
  std::vector<std::string> environment = merged_environment(options.environment);
  std::vector<char*> envp = pointers_to(environment);
  // The lambda borrows this constructor's locals, which the fork copies along with the stack. A
  // successful exec never returns, so 127 means that the program could not be run, as in a shell.
  start(
      [&] {
        ::execvpe(argp[0], argp.data(), envp.data());
        ::_exit(127);
      },
      options);
}

ChildProcess::ChildProcess(const std::function<int()>& body, const ChildOptions& options) {
  std::vector<std::string> environment = merged_environment(options.environment);
  std::vector<char*> envp = pointers_to(environment);
  // No exec follows: the body runs in a copy of the test process, and its int becomes the exit
  // status. _exit skips exit handlers and the flushing of stdio buffers, so the body must flush
  // what it prints through them.
  start(
      [&] {
        environ = envp.data();
        ::_exit(body());
      },
      options);
}

// With a terminal the three streams of the options are ignored and no pipe is made. A child that
// fails before its own work reports it by exit status: 125 for the terminal, 126 for the
// directory.
void ChildProcess::start(const std::function<void()>& child_main, const ChildOptions& options) {
  const bool on_terminal = options.terminal >= 0;
  Pipe in, out, err;
  if (!on_terminal) {
    if (options.input.kind == Stream::Kind::pipe) in.open();
    if (options.output.kind == Stream::Kind::pipe) out.open();
    if (options.errors.kind == Stream::Kind::pipe) err.open();
  }
  // A child that ended early makes send() fail instead of ending the test.
  if (in.write >= 0) ::signal(SIGPIPE, SIG_IGN);

  pid_ = ::fork();
  if (pid_ < 0) {
    in.close_both();
    out.close_both();
    err.close_both();
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (pid_ == 0) {
    reset_signals();
    // Taken down with the test even when the test itself is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (const int fd : options.close_in_child) ::close(fd);
    if (on_terminal) {
      // A new session with the terminal as controlling terminal and as 0, 1, 2.
      if (::login_tty(options.terminal) != 0) ::_exit(125);
    } else {
      ::setpgid(0, 0);
      const int input = open_stream(options.input, 0, in.read);
      const int output = open_stream(options.output, 1, out.write);
      // -2 marks "same as output" and must differ from -1, which place() takes as "close this
      // stream".
      const int errors = options.errors.kind == Stream::Kind::as_output
                             ? -2
                             : open_stream(options.errors, 2, err.write);
      const auto place = [](int fd, int number) {
        if (fd == -1) {
          ::close(number);
        } else if (fd != number) {
          ::dup2(fd, number);
        }
      };
      place(input, 0);
      place(output, 1);
      // Output is already in place at 1, so this copy shares its file offset, and the two streams
      // do not overwrite each other in a file.
      if (errors == -2) {
        ::dup2(1, 2);
      } else {
        place(errors, 2);
      }
      // Without an exec nothing else would close them, and a write end kept
      // here would hold the child's own input open.
      in.close_both();
      out.close_both();
      err.close_both();
    }
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
    child_main();
    ::_exit(0);
  }
  // Its own process group at once, so that stop() reaches it; a child that
  // makes a session of its own must not be a group leader before it does.
  own_group_ = !on_terminal;
  // Parent and child both set the group because either may run first after the fork; the later
  // call changes nothing.
  if (own_group_) ::setpgid(pid_, pid_);
  // The child's ends must go from the parent: a write end kept here would keep output_ from ever
  // reaching end of file, and a read end kept here would keep send() from noticing that the child
  // is gone.
  if (in.read >= 0) ::close(in.read);
  if (out.write >= 0) ::close(out.write);
  if (err.write >= 0) ::close(err.write);
  input_ = in.write;
  output_ = out.read;
  errors_ = err.read;
}

ChildProcess::~ChildProcess() {
  // Input closes first, so a child reading it meets end of file. The output ends stay open until
  // the child has stopped, so that its last writes do not hit a broken pipe.
  close_input();
  stop(std::chrono::milliseconds(500));
  close_output();
  close_errors();
}

// True only when every byte was written; a false may follow a partial write. Empty `bytes` give
// true even with the input closed.
bool ChildProcess::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (input_ >= 0 && sent < bytes.size()) {
    const ssize_t put = ::write(input_, bytes.data() + sent, bytes.size() - sent);
    if (put < 0 && errno == EINTR) continue;
    // Arises only when the descriptor is non-blocking, as collect() makes it, and the pipe is
    // full.
    if (put < 0 && errno == EAGAIN) {
      pollfd p{input_, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (put <= 0) return false;
    sent += static_cast<std::size_t>(put);
  }
  return sent == bytes.size();
}

void ChildProcess::close_input() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

void ChildProcess::close_output() {
  if (output_ >= 0) ::close(output_);
  output_ = -1;
}

void ChildProcess::close_errors() {
  if (errors_ >= 0) ::close(errors_);
  errors_ = -1;
}

void ChildProcess::reap(bool block) {
  // A child can be waited for only once. After that its status is final, and its pid may pass to
  // another process.
  if (pid_ <= 0 || status_.how != ExitStatus::How::running) return;
  int wait_status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &wait_status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) status_ = ExitStatus::from_wait_status(wait_status);
}

ExitStatus ChildProcess::status() {
  reap(false);
  return status_;
}

ExitStatus ChildProcess::wait(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // The state is looked at before the clock, so a zero timeout still checks once. On a timeout the
  // result says that the child is still running.
  while (running() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return status_;
}

void ChildProcess::signal(int signal_number) {
  if (running()) ::kill(pid_, signal_number);
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (!running()) return;
  // The group, when it has become one; the child alone otherwise.
  const auto to_all = [this](int signal_number) {
    if (::kill(-pid_, signal_number) != 0) ::kill(pid_, signal_number);
  };
  to_all(SIGTERM);
  // A child that ignores SIGTERM, or is stopped and so cannot act on it, is killed after the
  // grace. SIGKILL cannot be held off, so the reap may block.
  if (wait(grace).how == ExitStatus::How::running) {
    to_all(SIGKILL);
    reap(true);
  }
}

// Each entry holds the total length after one read. With entries (5 ms, 10) and (9 ms, 25), byte 9
// gives 5 ms, byte 10 gives 9 ms, and byte 25, which never came, gives -1.
std::chrono::milliseconds RedirectedRun::time_of_output_byte(std::size_t offset) const {
  for (const auto& [time, length] : output_times) {
    if (length > offset) return time;
  }
  return std::chrono::milliseconds(-1);
}

namespace {

// The streams run_to_end() pipes.
ChildOptions piped(ChildOptions options) {
  // Only null streams become pipes; a file or a closed stream stays as the caller chose. With such
  // an input, the input text given to run_to_end() is not sent.
  for (Stream* stream : {&options.input, &options.output, &options.errors}) {
    if (stream->kind == Stream::Kind::null) *stream = Stream::pipe();
  }
  options.terminal = -1;
  return options;
}

RedirectedRun collect(ChildProcess& child, const std::string& input,
                      std::chrono::milliseconds timeout) {
  if (input.empty()) child.close_input();
  // A blocking write of a large input could wait for a child that is itself waiting for its full
  // output pipe to be read.
  if (child.input_fd() >= 0) ::fcntl(child.input_fd(), F_SETFL, O_NONBLOCK);

  RedirectedRun run;
  std::size_t sent = 0;
  const Clock::time_point started = Clock::now();
  const Clock::time_point deadline = started + timeout;
  const auto left_ms = [&] {
    // Rounded up, so that 0.3 ms left polls for 1 ms instead of spinning with a zero timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  };
  // Goes on until all three pipes are closed. A descendant that inherited an output end keeps it
  // open, and the loop running, up to the deadline.
  while (child.output_fd() >= 0 || child.errors_fd() >= 0 || child.input_fd() >= 0) {
    if (left_ms() == 0) {
      run.timed_out = true;
      break;
    }
    pollfd fds[3] = {{child.output_fd(), POLLIN, 0},
                     {child.errors_fd(), POLLIN, 0},
                     {child.input_fd(), POLLOUT, 0}};
    const int n = ::poll(fds, 3, left_ms());
    if (n < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; ++i) {
      // Closed streams are -1, which poll skips. A hang-up also leads to a read, since the pipe
      // may still hold data; only a read of 0 bytes ends the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? run.output : run.errors).append(buffer, static_cast<std::size_t>(got));
        if (i == 0) {
          run.output_times.emplace_back(
              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started),
              run.output.size());
        }
      } else if (got == 0 || errno != EINTR) {
        if (i == 0) {
          child.close_output();
        } else {
          child.close_errors();
        }
      }
    }
    if (child.input_fd() >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t put = ::write(child.input_fd(), input.data() + sent, input.size() - sent);
      if (put > 0) sent += static_cast<std::size_t>(put);
      // A child may end without reading all its input; the rest is dropped and its output is still
      // gathered.
      if (put < 0 && errno != EAGAIN && errno != EINTR) sent = input.size();  // reader gone
      if (sent == input.size()) child.close_input();
    }
  }
  child.close_input();
  // The child may close its streams and run on; it gets what is left of the same deadline.
  if (!run.timed_out &&
      child.wait(std::chrono::milliseconds(left_ms())).how == ExitStatus::How::running) {
    run.timed_out = true;
  }
  if (run.timed_out) child.signal(SIGKILL);
  // After a kill this collects the status, so a timed-out run normally reports signal 9.
  run.status = child.wait(std::chrono::seconds(10));
  return run;
}

}  // namespace

RedirectedRun run_to_end(const std::vector<std::string>& argv, const std::string& input,
                         ChildOptions options, std::chrono::milliseconds timeout) {
  ChildProcess child(argv, piped(std::move(options)));
  return collect(child, input, timeout);
}

RedirectedRun run_to_end(const std::function<int()>& body, const std::string& input,
                         ChildOptions options, std::chrono::milliseconds timeout) {
  ChildProcess child(body, piped(std::move(options)));
  return collect(child, input, timeout);
}

// Sums the first schedstat field, nanoseconds on a processor, over the threads alive now. The time
// of ended threads is not in it, so a later figure can be smaller; a process that is gone gives 0.
std::int64_t process_cpu_ns(pid_t pid) {
  std::int64_t total = 0;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    std::int64_t on_cpu = 0;
    if (schedstat >> on_cpu) total += on_cpu;
  }
  return total;
}

std::vector<pid_t> thread_ids(pid_t pid, const std::string& name) {
  std::vector<pid_t> ids;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::string comm;
    // With an empty name nothing is read, `comm` stays empty and equals it, so every thread
    // matches. The kernel cuts thread names to 15 characters, so a longer `name` finds none.
    if (!name.empty() && !std::getline(std::ifstream(task.path() / "comm"), comm)) continue;
    if (comm == name) ids.push_back(static_cast<pid_t>(std::stol(task.path().filename().string())));
  }
  return ids;
}

ThreadRuns thread_runs(pid_t pid, pid_t tid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                          "/schedstat");
  ThreadRuns runs;
  // The fields are time on a processor, time waiting for one, and the number of slices run. For a
  // thread that has ended the reads fail and `runs` keeps its initial values.
  schedstat >> runs.cpu_ns >> runs.waiting_ns >> runs.slices;
  return runs;
}

}  // namespace breltomi::tests
