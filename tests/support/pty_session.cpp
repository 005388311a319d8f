/*
 * Runs a child on a pseudo-terminal and shows what it writes on an emulated screen that can be
 * searched. The terminal is opened first, then the child is started on its slave side. Output
 * moves only when pump_once() is called, so the waiting methods call it in slices of at most 20 ms
 * and check between them whether the child has ended. Each chunk goes both to output_ and to the
 * emulator, whose replies are written back to the child. Queries of the screen show only what has
 * been pumped so far.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>

namespace breltomi::tests {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, because callers take 0 as the deadline having passed: 0.3 ms left gives 1.
int milliseconds_left(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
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

}  // namespace

void PrintTo(const TerminalModes& m, std::ostream* out) {
  *out << "{echo " << m.echo << ", canonical " << m.canonical << ", signals " << m.signals
       << ", cr_to_nl " << m.cr_to_nl << ", flow_control " << m.flow_control << ", nonblocking "
       << m.nonblocking << "}";
}

PtySession::PtySession(const std::string& program, const PtyOptions& options) {
  const ChildOptions child = open_terminal(options);
  child_ = std::make_unique<ChildProcess>(std::vector<std::string>{program}, child);
}

PtySession::PtySession(const std::function<int()>& body, const PtyOptions& options) {
  const ChildOptions child = open_terminal(options);
  child_ = std::make_unique<ChildProcess>(body, child);
}

ChildOptions PtySession::open_terminal(const PtyOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  const termios modes = cooked_modes(slave_);
  ::tcsetattr(slave_, TCSANOW, &modes);
  // The parent keeps its slave fd, so that the settings can be read after
  // the child ends, but no other child may inherit it; the child's own copy
  // shares this open file, so the parent sees its flags too.
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Read before the constructors start the child, so these are the settings it finds, not ones it
  // made.
  initial_modes_ = read_modes(slave_);

  screen_ = std::make_unique<RenderedScreen>(options.rows, options.columns, options.utf8);

  ChildOptions child;
  child.environment = options.environment;
  // The emulator is a VT100-like terminal, whatever terminal the tests run in.
  const bool term_given = std::any_of(child.environment.begin(), child.environment.end(),
                                      [](const auto& entry) { return entry.first == "TERM"; });
  if (!term_given) child.environment.emplace_back("TERM", "xterm");
  child.directory = options.working_directory;
  child.terminal = slave_;
  // A function run in the child does no exec, so FD_CLOEXEC would not close the master there, and
  // a copy left open would keep hang_up() from hanging up the terminal.
  child.close_in_child = {master_};
  return child;
}

PtySession::~PtySession() {
  // The child goes first, while its terminal is still open; closing the master before that would
  // hang up on it.
  child_.reset();
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

void PtySession::write_master(std::string_view bytes) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      // A write may take only part: 4 of 10 bytes taken leaves 6 for the next round.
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

// False means no output this time, not that the child has ended: the slave descriptor held here
// keeps its end from showing as a hang-up on the master. Callers ask running() for that.
bool PtySession::pump_once(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  int r = ::poll(&p, 1, timeout_ms);
  if (r <= 0 || (p.revents & POLLIN) == 0) return false;
  // One call reads at most 4096 bytes, so 10000 waiting bytes need at least three; callers that
  // want everything loop until false.
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(n));
  screen_->write(std::string_view(buffer, static_cast<std::size_t>(n)));
  // The emulator's answers to queries go back to the child.
  if (const std::string replies = screen_->take_replies(); !replies.empty()) {
    write_master(replies);
  }
  return true;
}

void PtySession::pump_for(Duration duration) {
  const Clock::time_point deadline = Clock::now() + duration;
  for (;;) {
    const int left = milliseconds_left(deadline);
    if (left == 0) return;
    // running() is asked only after a slice without output, so an ended child's remaining output
    // is still read before returning early.
    if (!pump_once(left > 20 ? 20 : left) && !running()) return;
  }
}

bool PtySession::wait_for_text(std::string_view text, Duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // Draining before the search lets text already written be found even with a timeout of 0.
    while (pump_once(0)) {
    }
    if (find_row(text) >= 0) return true;
    const int left = milliseconds_left(deadline);
    if (left == 0) return false;
    if (!pump_once(left > 20 ? 20 : left)) {
      // Ended: what it wrote is all read once the master has nothing more.
      if (!running()) {
        // The child may have written between the last empty poll and its end, so the master is
        // drained again once it is known to have ended.
        while (pump_once(0)) {
        }
        return find_row(text) >= 0;
      }
    }
  }
}

std::string PtySession::row(int index) const {
  return screen_->row(index);
}

int PtySession::find_row(std::string_view text) const {
  return screen_->find_row(text);
}

std::string PtySession::screen() const {
  return screen_->text();
}

CursorPosition PtySession::cursor() const {
  return screen_->cursor();
}

void PtySession::resize(int rows, int columns) {
  // Output made for the old size must reach the emulator before its size changes.
  while (pump_once(0)) {
  }
  // The emulator changes first, since the ioctl signals SIGWINCH to the foreground processes,
  // which may redraw for the new size at once.
  screen_->resize(rows, columns);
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
  // These bytes go to the emulator alone: the child does not read them and output_ does not hold
  // them.
  screen_->write(bytes);
}

void PtySession::send_signal(int signal_number) {
  child_->signal(signal_number);
}

ExitStatus PtySession::wait_exit(Duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (!running()) break;
    const int left = milliseconds_left(deadline);
    if (left == 0) break;
    // Pumping while waiting matters: a child blocked writing to a full terminal could not get to
    // its end.
    pump_once(left > 20 ? 20 : left);
  }
  while (pump_once(0)) {
  }
  // Still How::running when the timeout passed first; the child is not stopped here.
  return child_->status();
}

void PtySession::hang_up() {
  if (master_ >= 0) ::close(master_);
  // With -1, pumping and sending return at once and the destructor does not close the descriptor
  // again; resize() throws from here on.
  master_ = -1;
}

TerminalModes PtySession::modes() const {
  return read_modes(slave_);
}

}  // namespace breltomi::tests
