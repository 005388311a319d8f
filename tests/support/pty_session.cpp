#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>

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

}  // namespace

void PrintTo(const TerminalModes& m, std::ostream* out) {
  *out << "{echo " << m.echo << ", canonical " << m.canonical << ", signals " << m.signals
       << ", cr_to_nl " << m.cr_to_nl << ", flow_control " << m.flow_control << ", nonblocking "
       << m.nonblocking << "}";
}

void PrintTo(const CursorPosition& p, std::ostream* out) {
  *out << "{row " << p.row << ", column " << p.column << "}";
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
  // The parent keeps its slave fd, so that the settings can be read after
  // the child ends, but no other child may inherit it; the child's own copy
  // shares this open file, so the parent sees its flags too.
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  initial_modes_ = read_modes(slave_);

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, options.utf8 ? 1 : 0);
  vterm_output_set_callback(vterm_, &PtySession::on_reply, this);
  vterm_screen_reset(vterm_obtain_screen(vterm_), 1);

  ChildOptions child;
  child.environment = options.environment;
  child.directory = options.working_directory;
  child.terminal = slave_;
  child.close_in_child = {master_};
  return child;
}

PtySession::~PtySession() {
  child_.reset();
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
    if (!pump_once(left > 20 ? 20 : left) && !running()) return;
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
      // Ended: what it wrote is all read once the master has nothing more.
      if (!running()) {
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
  child_->signal(signal_number);
}

ExitStatus PtySession::wait_exit(Duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (!running()) break;
    const int left = milliseconds_left(deadline);
    if (left == 0) break;
    pump_once(left > 20 ? 20 : left);
  }
  while (pump_once(0)) {
  }
  return child_->status();
}

void PtySession::hang_up() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

TerminalModes PtySession::modes() const {
  return read_modes(slave_);
}

}  // namespace breltomi::tests
