#pragma once
// The terminal on standard input and output. When standard input is a
// terminal it is put in raw mode for the run: keys arrive one by one, unechoed,
// with Ctrl+C, Ctrl+S, Ctrl+Q and Enter (CR) as plain bytes. A redirected
// standard input is read in blocks. Whatever the process found is given back
// on every way it ends (platform/terminal_state.h, platform/signals.h).
// A change of the window size or a continue after a stop wakes a read.

#include <cstddef>
#include <memory>

#include "platform/terminal.h"

namespace breltomi::platform {

class PosixTerminal final : public Terminal {
 public:
  // `output_closed`: standard output was closed when the process started
  // (platform/standard_streams.h); every write to it fails.
  explicit PosixTerminal(bool output_closed = false);
  // Restores the terminal.
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  bool input_is_console() const override { return input_console_; }
  bool output_is_console() const override { return output_console_; }
  bool output_is_terminal() const override { return output_terminal_; }
  std::optional<OutputFailure> write(std::string_view bytes) override;
  void write_error_line(std::string_view line) override;
  ReadResult read_byte(int timeout_ms) override;
  bool wait_readable(int timeout_ms) override;
  bool input_buffered() const override { return next_ < filled_; }
  ScreenSize size() const override;
  void set_label_row(bool shown) override;
  // After a continue also puts raw mode back (when in the foreground).
  TerminalChanges take_changes() override;

  // Gives the terminal back now: settings, scroll region and cursor. Later calls (and the
  // destructor) do nothing more.
  void restore();

 private:
  bool input_console_;
  bool output_terminal_;
  bool output_console_;
  bool output_closed_;
  // A block of a redirected input and how far it is taken. Left uninitialised:
  // the reads fill it, and untouched pages cost the start nothing.
  std::unique_ptr<unsigned char[]> input_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  // Taken from the signal handlers' notes by a read, not yet handed on.
  TerminalChanges changes_;
};

}  // namespace breltomi::platform
