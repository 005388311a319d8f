#pragma once
// Runs a program in a fresh pseudo-terminal and renders what it writes on an
// emulated screen, so that tests can type keys, read the screen, send signals
// and check how the terminal was left. Every wait is bounded, and a child
// still running when the session ends is killed.

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/rendered_screen.h"

namespace breltomi::tests {

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  // Where the child starts; empty keeps the current directory.
  std::string working_directory;
  // Variables added to (or replaced in) the child's environment. TERM is
  // xterm unless named here.
  Environment environment;
  // Whether the emulator decodes the output as UTF-8.
  bool utf8 = true;
};

// The terminal settings that matter to the tests, read from the slave side.
struct TerminalModes {
  bool echo = false;
  bool canonical = false;
  bool signals = false;       // ISIG: Ctrl+C raises SIGINT
  bool cr_to_nl = false;      // ICRNL: Enter arrives as LF
  bool flow_control = false;  // IXON: Ctrl+S/Ctrl+Q stop and start output
  bool nonblocking = false;   // O_NONBLOCK on the terminal's open file
  bool operator==(const TerminalModes&) const = default;
};
void PrintTo(const TerminalModes& modes, std::ostream* out);
// What the program's own raw mode must look like from outside.
inline constexpr TerminalModes raw_modes{};

class PtySession {
 public:
  using Duration = std::chrono::milliseconds;
  static constexpr Duration default_timeout{10000};

  // Executes `program` (no arguments) on the pseudo-terminal.
  explicit PtySession(const std::string& program, const PtyOptions& options = {});
  // Forks a child that runs `body` with the pseudo-terminal as its standard
  // input, output and error, and exits with what it returns.
  explicit PtySession(const std::function<int()>& body, const PtyOptions& options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types bytes at the keyboard.
  void send(std::string_view bytes);
  // Pumps output until the screen shows `text` on one row (blanks at the end
  // of the row count, so " 1,1? " matches a prompt); false on timeout.
  bool wait_for_text(std::string_view text, Duration timeout = default_timeout);
  // Pumps output for `duration` (less if the child ends and its output is read).
  void pump_for(Duration duration);

  // A row of the screen (from 0), trailing blanks removed.
  std::string row(int index) const;
  // The index of the first row containing `text` (blanks at its end count), or -1.
  int find_row(std::string_view text) const;
  // All rows, one per line, for failure messages.
  std::string screen() const;
  CursorPosition cursor() const;
  // Every byte the child wrote, in order.
  const std::string& output() const { return output_; }

  // Gives the terminal a new size, as a window resized by its user: what the
  // child wrote so far is rendered at the old size, then the emulated screen
  // takes the new one and the child gets SIGWINCH.
  void resize(int rows, int columns);

  // What a shell does with the terminal of a job it stopped: cooked
  // settings, and `bytes` of its own written to the screen.
  void act_as_shell(std::string_view bytes);

  void send_signal(int signal_number);
  // The child's process id.
  int pid() const { return child_->pid(); }
  // Pumps output until the child ends; How::running if it has not within `timeout`.
  ExitStatus wait_exit(Duration timeout = default_timeout);
  // Closes the master side, as when the terminal window goes away.
  void hang_up();

  // Settings of the terminal now (also after the child ended) and as they
  // were before the child started.
  TerminalModes modes() const;
  TerminalModes initial_modes() const { return initial_modes_; }

 private:
  // Opens the pseudo-terminal and the emulator; the child options for it.
  ChildOptions open_terminal(const PtyOptions& options);
  bool running() { return child_->running(); }
  bool pump_once(int timeout_ms);
  void write_master(std::string_view bytes);

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<ChildProcess> child_;
  std::unique_ptr<RenderedScreen> screen_;
  std::string output_;
  TerminalModes initial_modes_;
};

}  // namespace breltomi::tests
