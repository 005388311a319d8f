#pragma once
// The one end of a run. end_program and fatal_error only throw a RunEnd
// (errors.h) that says why the run ends; run_until_end catches it and ends every run by the
// same steps:
//   1. the report of a fault, when there is one;
//   2. channel 2 written out and closed;
//   3. the music stopped;
//   4. after a report, at a terminal on both sides, the closing wait;
//   5. what the screen still holds sent out, and the exit status returned.
// What may fail while ending: closing channel 2 in a normal end can fault,
// and that fault is reported like any other, after which the run ends as
// after a report. Once a report is made, a step that faults is passed over
// and the steps after it still happen; so is, always, a step that meets a
// library failure (a thread that cannot be joined, memory that cannot be
// had). A start-up fault or start-up error is reported and ends the run at
// once: nothing has been taken yet.
// Unwinding up to run_until_end instead of exit() keeps whole runs testable
// inside one process; the terminal is given back after it, by its owner.

#include <utility>

#include "console/errors.h"

namespace breltomi::console {

struct Console;

// What the end of the run silences: the music, which implements it.
class StoppableMusic {
 public:
  // Drops what is queued and silences the speaker at once.
  virtual void stop() = 0;

 protected:
  ~StoppableMusic() = default;
};

// The normal end of the run: channels closed, music stopped, the terminal
// given back, exit status 0. Nothing is printed; the screen stays as it is.
[[noreturn]] void end_program();

// Ends the run for `end` by the steps above and returns the exit status.
// `music` is what plays during the run, or nullptr when nothing does.
int end_run(Console& console, StoppableMusic* music, const RunEnd& end);

// Runs `body` (a whole run, or the part of one a test looks at) until the
// run ends, then ends it; a body that returns ends the run normally.
template <class Body>
int run_until_end(Console& console, StoppableMusic* music, Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const RunEnd& end) {
    return end_run(console, music, end);
  }
  return end_run(console, music, RunEnd::normal());
}

}  // namespace breltomi::console
