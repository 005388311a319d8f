#pragma once
// A scripted terminal: the bytes it will give as input, everything written to
// it collected in one string.

#include <deque>
#include <string>

#include "platform/terminal.h"

namespace breltomi::tests {

class FakeTerminal final : public platform::Terminal {
 public:
  explicit FakeTerminal(std::string input = {}, bool console = false)
      : input_(input.begin(), input.end()), console_(console) {}

  bool input_is_console() const override { return console_; }
  bool output_is_console() const override { return console_; }
  void write(std::string_view bytes) override { output.append(bytes); }
  platform::ReadResult read_byte(int timeout_ms) override;
  bool wait_readable(int) override { return !input_.empty() || !console_; }
  platform::ScreenSize size() const override { return {25, 80}; }

  void type(std::string_view bytes) { input_.insert(input_.end(), bytes.begin(), bytes.end()); }

  std::string output;
  // Reads answered with a timeout before the next byte (when timeout_ms >= 0).
  int timeouts_before_each_byte = 0;

 private:
  std::deque<char> input_;
  bool console_;
  int timeouts_given_ = 0;
};

}  // namespace breltomi::tests
