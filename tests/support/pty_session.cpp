#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>

extern char** environ;

namespace breltomi::tests {

namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_left(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The settings a login shell hands a program: cooked, echoing, with signals.
termios cooked_modes(int fd) {
  termios modes{};
  ::tcgetattr(fd, &modes);
  modes.c_iflag |= ICRNL | IXON;
  modes.c_oflag |= OPOST | ONLCR;
  modes.c_lflag |= ECHO | ECHOE | ICANON | ISIG | IEXTEN;
  return modes;
}

TerminalModes read_modes(int fd) {
  TerminalModes result;
  termios modes{};
  if (::tcgetattr(fd, &modes) == 0) {
    result.echo = (modes.c_lflag & ECHO) != 0;
    result.canonical = (modes.c_lflag & ICANON) != 0;
    result.signals = (modes.c_lflag & ISIG) != 0;
    result.cr_to_nl = (modes.c_iflag & ICRNL) != 0;
    result.flow_control = (modes.c_iflag & IXON) != 0;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  result.nonblocking = flags >= 0 && (flags & O_NONBLOCK) != 0;
  return result;
}

// In the child, before it runs anything: defaults for every signal the test
// runner may have ignored or blocked.
void reset_signals() {
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::vector<std::string> child_environment(const PtyOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : options.environment) {
      if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
          entry[name.size()] == '=') {
        replaced = true;
      }
    }
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : options.environment) env.push_back(name + "=" + value);
  return env;
}

}  // namespace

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

void PrintTo(const TerminalModes& m, std::ostream* out) {
  *out << "{echo " << m.echo << ", canonical " << m.canonical << ", signals " << m.signals
       << ", cr_to_nl " << m.cr_to_nl << ", flow_control " << m.flow_control << ", nonblocking "
       << m.nonblocking << "}";
}

void PrintTo(const CursorPosition& p, std::ostream* out) {
  *out << "{row " << p.row << ", column " << p.column << "}";
}

PtySession::PtySession(const std::string& program, const PtyOptions& options) {
  // Everything the child needs is built before the fork.
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  std::string directory = options.working_directory;
  start(
      [&] {
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
        char* argv[] = {path.data(), nullptr};
        ::execve(path.c_str(), argv, envp.data());
        ::_exit(127);
      },
      options);
}

PtySession::PtySession(const std::function<int()>& body, const PtyOptions& options) {
  for (const auto& [name, value] : options.environment) {
    if (name.empty()) throw std::invalid_argument("empty environment variable name");
  }
  start(
      [&] {
        for (const auto& [name, value] : options.environment) {
          ::setenv(name.c_str(), value.c_str(), 1);
        }
        if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
          ::_exit(126);
        }
        ::_exit(body());
      },
      options);
}

void PtySession::start(const std::function<void()>& child_main, const PtyOptions& options) {
  rows_ = options.rows;
  columns_ = options.columns;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  const termios modes = cooked_modes(slave_);
  ::tcsetattr(slave_, TCSANOW, &modes);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  initial_modes_ = read_modes(slave_);

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, options.utf8 ? 1 : 0);
  vterm_output_set_callback(vterm_, &PtySession::on_reply, this);
  vterm_screen_reset(vterm_obtain_screen(vterm_), 1);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::close(master_);
    reset_signals();
    // New session with the slave as controlling terminal and as fds 0, 1, 2.
    // The parent's slave fd shares this open file, so it sees its flags too.
    if (::login_tty(slave_) != 0) ::_exit(125);
    child_main();
    ::_exit(0);
  }
  pid_ = pid;
  // The parent keeps its slave fd, so that the settings can be read after
  // the child ends, but no other child may inherit it.
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtySession::~PtySession() {
  if (pid_ > 0 && status_.how == ExitStatus::How::running) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

void PtySession::on_reply(const char* bytes, std::size_t length, void* self) {
  static_cast<PtySession*>(self)->write_master(std::string_view(bytes, length));
}

void PtySession::write_master(std::string_view bytes) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The child reads nothing and its input queue is full: drain its output
    // meanwhile (it may be blocked writing) and try again until the deadline.
    if (n < 0 && errno == EAGAIN && Clock::now() < deadline) {
      pump_once(10);
      continue;
    }
    return;
  }
}

void PtySession::send(std::string_view bytes) {
  write_master(bytes);
}

bool PtySession::pump_once(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  int r = ::poll(&p, 1, timeout_ms);
  if (r <= 0 || (p.revents & POLLIN) == 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(n));
  vterm_input_write(vterm_, buffer, static_cast<std::size_t>(n));
  return true;
}

void PtySession::pump_for(Duration duration) {
  const Clock::time_point deadline = Clock::now() + duration;
  for (;;) {
    const int left = milliseconds_left(deadline);
    if (left == 0) return;
    if (!pump_once(left > 20 ? 20 : left)) {
      reap(false);
      if (status_.how != ExitStatus::How::running) return;
    }
  }
}

bool PtySession::wait_for_text(std::string_view text, Duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    while (pump_once(0)) {
    }
    if (find_row(text) >= 0) return true;
    const int left = milliseconds_left(deadline);
    if (left == 0) return false;
    if (!pump_once(left > 20 ? 20 : left)) {
      reap(false);
      // Ended: what it wrote is all read once the master has nothing more.
      if (status_.how != ExitStatus::How::running) {
        while (pump_once(0)) {
        }
        return find_row(text) >= 0;
      }
    }
  }
}

std::string PtySession::row(int index) const {
  std::string text = full_row(index);
  const std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string PtySession::full_row(int index) const {
  std::string text;
  if (index < 0 || index >= rows_) return text;
  VTermScreen* screen = vterm_obtain_screen(vterm_);
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{index, column}, &cell);
    if (cell.chars[0] == 0) {
      text += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        append_utf8(text, cell.chars[i]);
      }
    }
    if (cell.width > 1) column += cell.width - 1;
  }
  return text;
}

int PtySession::find_row(std::string_view text) const {
  for (int r = 0; r < rows_; ++r) {
    if (full_row(r).find(text) != std::string::npos) return r;
  }
  return -1;
}

std::string PtySession::screen() const {
  std::string all;
  for (int r = 0; r < rows_; ++r) all += row(r) + "\n";
  return all;
}

CursorPosition PtySession::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row, position.col};
}

void PtySession::resize(int rows, int columns) {
  while (pump_once(0)) {
  }
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) {
    throw std::runtime_error(std::string("TIOCSWINSZ: ") + std::strerror(errno));
  }
}

void PtySession::act_as_shell(std::string_view bytes) {
  const termios modes = cooked_modes(slave_);
  ::tcsetattr(slave_, TCSANOW, &modes);
  while (pump_once(0)) {
  }
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

void PtySession::send_signal(int signal_number) {
  if (pid_ > 0 && status_.how == ExitStatus::How::running) ::kill(pid_, signal_number);
}

void PtySession::reap(bool block) {
  if (pid_ <= 0 || status_.how != ExitStatus::How::running) return;
  int wstatus = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &wstatus, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return;
  if (WIFEXITED(wstatus)) status_ = ExitStatus::exited_with(WEXITSTATUS(wstatus));
  if (WIFSIGNALED(wstatus)) status_ = ExitStatus::killed_by(WTERMSIG(wstatus));
}

ExitStatus PtySession::wait_exit(Duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    reap(false);
    if (status_.how != ExitStatus::How::running) break;
    const int left = milliseconds_left(deadline);
    if (left == 0) break;
    pump_once(left > 20 ? 20 : left);
  }
  while (pump_once(0)) {
  }
  return status_;
}

void PtySession::hang_up() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

TerminalModes PtySession::modes() const {
  return read_modes(slave_);
}

}  // namespace breltomi::tests
