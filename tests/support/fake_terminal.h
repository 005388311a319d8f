#pragma once
// A scripted terminal: the bytes it will give as input, everything written to
// it collected in one string.

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal.h"

namespace breltomi::tests {

class FakeTerminal final : public platform::Terminal {
 public:
  explicit FakeTerminal(std::string input = {}, bool console = false)
      : FakeTerminal(std::move(input), console, console) {}
  FakeTerminal(std::string input, bool input_console, bool output_console)
      : input_(input.begin(), input.end()),
        console_(input_console),
        output_console_(output_console) {}

  bool input_is_console() const override { return console_; }
  bool output_is_console() const override { return output_console_; }
  std::optional<platform::OutputFailure> write(std::string_view bytes) override;
  void write_error_line(std::string_view line) override {
    errors.append(line);
    errors += '\n';
  }
  platform::ReadResult read_byte(int timeout_ms) override;
  bool wait_readable(int) override { return !input_.empty() || !console_; }
  // A redirected input is had whole, as if in one block.
  bool input_buffered() const override { return !console_ && !input_.empty(); }
  void set_label_row(bool shown) override { label_row = shown; }
  platform::ScreenSize size() const override { return screen_size; }
  platform::TerminalChanges take_changes() override {
    const platform::TerminalChanges taken = changes;
    changes = {};
    return taken;
  }

  void type(std::string_view bytes) { input_.insert(input_.end(), bytes.begin(), bytes.end()); }
  // The input not read yet.
  std::string unread() const { return std::string(input_.begin(), input_.end()); }

  std::string output;
  std::string errors;
  platform::ScreenSize screen_size;
  // Handed out by the next take_changes().
  platform::TerminalChanges changes;
  // A change that comes once `after_bytes` bytes of the input have been read:
  // the read then ends with ReadStatus::changed, and `size` is the terminal's
  // from then on. `output_at` is set to how much had been written then.
  struct ScriptedChange {
    std::size_t after_bytes = 0;
    platform::TerminalChanges changes;
    platform::ScreenSize size;
    std::size_t output_at = 0;
  };
  std::vector<ScriptedChange> scripted_changes;
  // What set_label_row() was last told.
  bool label_row = false;
  // Reads answered with a timeout before the next byte (when timeout_ms >= 0).
  int timeouts_before_each_byte = 0;
  // Once output holds this many bytes, writes fail with `failure` and add nothing.
  std::optional<std::size_t> room;
  std::string failure = "No space left on device";
  // Writes made so far, and how much had been written at each read.
  int writes = 0;
  std::vector<std::size_t> written_at_reads;

 private:
  std::deque<char> input_;
  std::size_t bytes_read_ = 0;
  std::size_t next_change_ = 0;
  bool console_;  // the input side
  bool output_console_;
  int timeouts_given_ = 0;
};

}  // namespace breltomi::tests
