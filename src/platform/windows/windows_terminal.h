#pragma once
// The console on standard input and output, or what they were redirected to.
//
// A console input is read as the console's own records: each key with its
// scan code, the character it types and the modifiers (a character beyond
// ASCII as its UTF-8 bytes), and a new size of the window as a change.
// A console output takes VT sequences and UTF-8. A redirected input is read
// in blocks, a redirected output written as it is: both are bytes that mean
// what they mean on Linux. Whatever the process found is given back on every
// way it ends (platform/windows/console_state.h).

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "platform/terminal.h"

namespace breltomi::platform {

class WindowsTerminal final : public Terminal {
 public:
  // `output_closed`: standard output was missing when the process started
  // (platform/standard_streams.h); every write to it fails.
  explicit WindowsTerminal(bool output_closed = false);
  // Gives the console back.
  ~WindowsTerminal() override;
  WindowsTerminal(const WindowsTerminal&) = delete;
  WindowsTerminal& operator=(const WindowsTerminal&) = delete;

  bool input_is_console() const override { return input_console_; }
  bool output_is_console() const override { return output_console_; }
  std::optional<OutputFailure> write(std::string_view bytes) override;
  void write_error_line(std::string_view line) override;
  ReadResult read_byte(int timeout_ms) override;
  bool wait_readable(int timeout_ms) override;
  bool input_buffered() const override { return next_ < filled_; }
  ScreenSize size() const override;
  void set_label_row(bool shown) override;
  TerminalChanges take_changes() override;

  // Gives the console back now; later calls (and the destructor) do nothing more.
  void restore();

 private:
  enum class Wait { ready, timeout, changed, failed };

  ReadResult read_console(int timeout_ms);
  ReadResult read_redirected(int timeout_ms);
  // Waits up to timeout_ms for a record that gives a key, or a change;
  // takes every other record on the way.
  Wait wait_for_key_record(int timeout_ms);
  // Takes the console's next record: its keys and bytes go to `ready_`, a
  // new size to `changes_`.
  bool take_record();
  bool redirected_ready(int timeout_ms);
  std::optional<OutputFailure> write_console(std::string_view bytes);

  // The standard handles.
  void* in_;
  void* out_;
  bool input_console_;
  bool output_console_;
  bool output_closed_;
  bool input_pipe_ = false;
  // A block of a redirected input and how far it is taken.
  std::unique_ptr<unsigned char[]> block_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  // Keys and bytes of a console's records not yet handed out.
  std::deque<ReadResult> ready_;
  // The first half of a character beyond the 16-bit range, from its record.
  wchar_t high_surrogate_ = 0;
  // The start of a UTF-8 character whose rest has not been written yet.
  std::string unfinished_;
  TerminalChanges changes_;
};

}  // namespace breltomi::platform
