#pragma once
// The terminal on standard input and output.

#include "platform/terminal.h"

namespace breltomi::platform {

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal();
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  bool input_is_console() const override { return input_console_; }
  bool output_is_console() const override { return output_console_; }
  void write(std::string_view bytes) override;
  ReadResult read_byte(int timeout_ms) override;
  bool wait_readable(int timeout_ms) override;
  ScreenSize size() const override;

 private:
  bool input_console_;
  bool output_console_;
};

}  // namespace breltomi::platform
