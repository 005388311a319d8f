#pragma once
// The two ways a run stops (end_program, fatal_error) finish their orderly
// shutdown and then throw ProgramEnd; main() turns it into the exit status.
// Unwinding instead of exit() keeps whole runs testable in one process.

namespace breltomi::console {

struct ProgramEnd {
  int exit_status = 0;
};

// Normal end of the run: channels closed, music stopped, the terminal given
// back, exit status 0. Nothing is printed; the screen stays as it is.
[[noreturn]] void end_program();

}  // namespace breltomi::console
