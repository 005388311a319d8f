#pragma once
// Standard input, output and error as the process found them.

namespace breltomi::platform {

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
StandardStreams claim_standard_streams() noexcept;

}  // namespace breltomi::platform
