#pragma once
// The console as the rest of the program sees it: bytes out, bytes in, and
// whether each side is a real terminal or a redirection.

#include <string_view>

namespace breltomi::platform {

enum class ReadStatus { byte, timeout, end };

struct ReadResult {
  ReadStatus status = ReadStatus::end;
  unsigned char byte = 0;
};

struct ScreenSize {
  int rows = 25;
  int columns = 80;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // True when standard input (output) is a terminal rather than a file or pipe.
  virtual bool input_is_console() const = 0;
  virtual bool output_is_console() const = 0;

  // Writes every byte to standard output; interrupted and short writes are retried.
  virtual void write(std::string_view bytes) = 0;

  // Reads one byte of standard input. timeout_ms < 0 waits as long as it takes,
  // 0 only looks; a timeout gives ReadStatus::timeout, the end of input ReadStatus::end.
  virtual ReadResult read_byte(int timeout_ms) = 0;

  // Sleeps until a byte (or the end of input) is waiting, or timeout_ms passes.
  // Returns whether something is waiting. Consumes nothing.
  virtual bool wait_readable(int timeout_ms) = 0;

  // Size of the terminal window; 25 x 80 when output is not a terminal.
  virtual ScreenSize size() const = 0;
};

}  // namespace breltomi::platform
