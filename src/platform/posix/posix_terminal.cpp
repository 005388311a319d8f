#include "platform/posix/posix_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/posix/signals.h"
#include "platform/posix/terminal_state.h"
#include "platform/standard_streams.h"

namespace breltomi::platform {

namespace {

using Clock = std::chrono::steady_clock;

TerminalChanges merge(TerminalChanges a, TerminalChanges b) {
  return {a.resized || b.resized, a.continued || b.continued};
}

// Raw input: no echo, no line editing by the driver, no signals from Ctrl+C
// or Ctrl+\, no flow control by Ctrl+S/Ctrl+Q, Enter kept as CR. Output
// processing stays as it was.
termios raw_modes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP |
                                          PARMRK | INPCK);
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// A redirected input is taken this many bytes at a time.
constexpr std::size_t input_block = 64 * 1024;

// A dumb terminal (TERM=dumb: an editor's shell buffer, a log) shows what it
// is sent as it comes and takes no control sequence, so it is written to as a
// redirection is. Any other, TERM unset or unknown among them, takes the
// VT100 ones (platform/terminal_sequences.h).
bool takes_control_sequences() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string_view(term) != "dumb";
}

enum class Poll { ready, timeout, changed, failed };

// Polls standard input, and the pipe on which the signal handlers note a
// change of the terminal, retrying interruptions against the original
// deadline. `revents` are the events seen on standard input; the changes
// noted are added to `changes`.
Poll poll_stdin(int timeout_ms, short& revents, TerminalChanges& changes) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait_ms = timeout_ms;
    if (timeout_ms > 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {noted_changes_fd(), POLLIN, 0}};
    const int r = ::poll(p, p[1].fd >= 0 ? 2 : 1, wait_ms);
    if (r < 0 && errno == EINTR) continue;
    revents = p[0].revents;
    if (r < 0) return Poll::failed;
    if (r == 0) return Poll::timeout;
    if (p[0].revents != 0) return Poll::ready;
    empty_noted_changes_fd();
    changes = merge(changes, take_noted_changes());
    if (changes.any()) return Poll::changed;
  }
}

}  // namespace

PosixTerminal::PosixTerminal(bool output_closed)
    : input_console_(::isatty(STDIN_FILENO) == 1),
      output_terminal_(::isatty(STDOUT_FILENO) == 1),
      output_console_(output_terminal_ && takes_control_sequences()),
      output_closed_(output_closed) {
  if (!input_console_) input_ = std::make_unique_for_overwrite<unsigned char[]>(input_block);
  save_terminal_state(output_console_);
  install_signal_handlers();
  termios modes{};
  if (input_console_ && ::tcgetattr(STDIN_FILENO, &modes) == 0) enter_raw_mode(raw_modes(modes));
}

PosixTerminal::~PosixTerminal() {
  restore();
}

void PosixTerminal::restore() {
  restore_terminal_state();
}

std::optional<OutputFailure> PosixTerminal::write(std::string_view bytes) {
  return write_standard_output(bytes, output_closed_);
}

void PosixTerminal::write_error_line(std::string_view line) {
  write_standard_error_line(line);
}

ReadResult PosixTerminal::read_byte(int timeout_ms) {
  // A change seen by wait_readable() and not taken yet ends a wait at once.
  if (timeout_ms != 0 && changes_.any()) return {ReadStatus::changed, 0};
  if (next_ < filled_) return {ReadStatus::byte, input_[next_++]};
  for (;;) {
    short revents = 0;
    const Poll ready = poll_stdin(timeout_ms, revents, changes_);
    if (ready == Poll::timeout) return {ReadStatus::timeout, 0};
    if (ready == Poll::changed) return {ReadStatus::changed, 0};
    if (ready == Poll::failed || (revents & POLLNVAL) != 0) return {ReadStatus::end, 0};
    unsigned char byte = 0;
    // A terminal key by key, so that no key is taken before it is asked for.
    const ssize_t n = input_console_ ? ::read(STDIN_FILENO, &byte, 1)
                                     : ::read(STDIN_FILENO, input_.get(), input_block);
    if (n > 0 && input_console_) return {ReadStatus::byte, byte};
    if (n > 0) {
      filled_ = static_cast<std::size_t>(n);
      next_ = 1;
      return {ReadStatus::byte, input_[0]};
    }
    if (n == 0) return {ReadStatus::end, 0};
    // Interrupted, or a non-blocking input that had nothing after all: wait again.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    // EIO after a hang-up, and any other failure, ends the input.
    return {ReadStatus::end, 0};
  }
}

bool PosixTerminal::wait_readable(int timeout_ms) {
  if (next_ < filled_) return true;
  short revents = 0;
  return poll_stdin(timeout_ms, revents, changes_) != Poll::timeout;
}

TerminalChanges PosixTerminal::take_changes() {
  TerminalChanges changes = merge(changes_, take_noted_changes());
  changes_ = {};
  if (changes.continued && input_console_) resume_raw_mode();
  return changes;
}

void PosixTerminal::set_label_row(bool shown) {
  if (output_console_) set_label_row_shown(shown);
}

ScreenSize PosixTerminal::size() const {
  winsize ws{};
  if (output_console_ && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
      ws.ws_col > 0) {
    return {ws.ws_row, ws.ws_col};
  }
  return {};
}

std::unique_ptr<Terminal> system_terminal(const StandardStreams& streams) {
  return std::make_unique<PosixTerminal>(streams.output_closed);
}

}  // namespace breltomi::platform
