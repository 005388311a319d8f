#pragma once
// The terminal on standard input and output. When standard input is a
// terminal it is put in raw mode for the run: keys arrive one by one, unechoed,
// with Ctrl+C, Ctrl+S, Ctrl+Q and Enter (CR) as plain bytes. Whatever the
// process found is given back on every way it ends (platform/terminal_state.h,
// platform/signals.h).
// A change of the window size or a continue after a stop wakes a read.

#include "platform/terminal.h"

namespace breltomi::platform {

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal();
  // Restores the terminal.
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  bool input_is_console() const override { return input_console_; }
  bool output_is_console() const override { return output_console_; }
  void write(std::string_view bytes) override;
  ReadResult read_byte(int timeout_ms) override;
  bool wait_readable(int timeout_ms) override;
  ScreenSize size() const override;
  // After a continue also puts raw mode back (when in the foreground).
  TerminalChanges take_changes() override;

  // Gives the terminal back now: settings, scroll region and cursor. Later calls (and the
  // destructor) do nothing more.
  void restore();

 private:
  bool input_console_;
  bool output_console_;
  // Taken from the signal handlers' notes by a read, not yet handed on.
  TerminalChanges changes_;
};

}  // namespace breltomi::platform
