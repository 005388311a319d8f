#pragma once
// Standard input, output and error as the process found them, and the writes
// to standard output and error that every part of the program makes.

#include <optional>
#include <string>
#include <string_view>

namespace breltomi::platform {

// Standard output took no more: why, in the system's words.
struct OutputFailure {
  std::string reason;
};

struct StandardStreams {
  bool input_closed = false;
  bool output_closed = false;
  bool errors_closed = false;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// every descriptor the program opens later (the wake-up pipe, E.TXT, the
// sound device) is 3 or above and nothing it writes lands in the wrong file.
// Returns which were closed: a closed standard input then reads as empty; a
// closed standard output is still a failure to report when written to.
// From then on a write past the process's file-size limit fails (EFBIG) instead
// of ending the process by SIGXFSZ, so that the limit is met as a full medium
// on standard output and on E.TXT alike.
StandardStreams claim_standard_streams() noexcept;

// Writes every byte to standard output; interrupted and short writes are
// retried. A failure is returned in the system's words, a write past the
// file-size limit in a full medium's. `output_closed`: standard output was
// closed at start (StandardStreams), and every write fails.
std::optional<OutputFailure> write_standard_output(std::string_view bytes, bool output_closed);

// One line on standard error; where it cannot be written, nothing.
void write_standard_error_line(std::string_view line);

}  // namespace breltomi::platform
