#pragma once
// The console as the rest of the program sees it: bytes out, bytes in,
// whether each side is a real terminal or a redirection, and the changes the
// terminal went through meanwhile (a new window size, a continue after a stop).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/standard_streams.h"

namespace breltomi::platform {

// `changed`: the terminal changed (see take_changes) before a byte came.
// `key`: a console that reports whole keys rather than bytes gave one.
enum class ReadStatus { byte, key, timeout, end, changed };

// A key as such a console reports it: the keyboard's own scan code (the PC's
// set 1), the byte of the character it types, and the modifiers held. A
// character beyond ASCII comes as its UTF-8 bytes instead, as from a
// terminal.
struct KeyStroke {
  unsigned char scan = 0;       // 0: not known
  unsigned char character = 0;  // 0: none
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

struct ReadResult {
  ReadStatus status = ReadStatus::end;
  unsigned char byte = 0;
  KeyStroke key{};  // with ReadStatus::key
};

struct TerminalChanges {
  bool resized = false;    // the window may have a new size
  bool continued = false;  // the process went on after a stop
  bool any() const { return resized || continued; }
};

struct ScreenSize {
  int rows = 25;
  int columns = 80;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // True when standard input is a terminal rather than a file or pipe.
  virtual bool input_is_console() const = 0;
  // True when standard output is a terminal that the program draws on with
  // the control sequences of terminal_sequences.h. A dumb terminal takes
  // none: it is written to as a file or pipe is, in plain lines.
  virtual bool output_is_console() const = 0;
  // True when standard output is a terminal of any kind, dumb or not, rather
  // than a file or pipe: someone reads it there as it is written.
  virtual bool output_is_terminal() const { return output_is_console(); }

  // Writes every byte to standard output; interrupted and short writes are
  // retried. A failure (no space, a closed descriptor, EIO...) is returned;
  // what was not written is lost.
  virtual std::optional<OutputFailure> write(std::string_view bytes) = 0;

  // One line on standard error, for what cannot go to standard output.
  virtual void write_error_line(std::string_view line) = 0;

  // Reads one byte of standard input, or on a console that reports keys one
  // key. timeout_ms < 0 waits as long as it takes,
  // 0 only looks; a timeout gives ReadStatus::timeout, the end of input
  // ReadStatus::end. A change of the terminal during the read ends it with
  // ReadStatus::changed; a read that waits (timeout_ms != 0) also ends so at
  // once while a change is not taken.
  virtual ReadResult read_byte(int timeout_ms) = 0;

  // Sleeps until a byte (or the end of input) is waiting, the terminal
  // changes, or timeout_ms passes. Returns whether something is waiting or
  // changed. Consumes nothing.
  virtual bool wait_readable(int timeout_ms) = 0;

  // Whether bytes already read from the system are waiting, so that the next
  // read does not ask it for more. A redirected input is read in blocks; a
  // terminal is read key by key and never has any.
  virtual bool input_buffered() const { return false; }

  // The changes since the last call; each is reported once.
  virtual TerminalChanges take_changes() { return {}; }

  // Size of the terminal window; 25 x 80 when output is not a terminal.
  virtual ScreenSize size() const = 0;

  // Whether the bottom row shows the key label line, which the terminal
  // clears when it is given back (at the end of the run and for a stop).
  virtual void set_label_row(bool /*shown*/) {}
};

// The process's own terminal on its standard streams as they were found, the
// system's own kind; it is given back when destroyed.
std::unique_ptr<Terminal> system_terminal(const StandardStreams& streams);

}  // namespace breltomi::platform
