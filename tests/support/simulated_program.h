#pragma once
// The program's own wiring (app::main_entry) with a simulated tick, a silent
// tone that keeps its changes and a clock that notes its pauses: a whole run,
// tunes and all, takes milliseconds. On a scripted terminal it runs in this
// process; as the main of a forked child it stands in for the binary on the
// child's standard streams (pipes, files or a pseudo-terminal), with the
// system's terminal and files as the binary has them. What only the binary itself shows (its tick
// and audio threads beside the run, the sound libraries, a signal that lands
// on one of them) is left to the tests that start it.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/main.h"
#include "platform/file_system.h"
#include "support/child_process.h"
#include "support/recording_clock.h"
#include "support/recording_tone.h"
#include "support/simulated_tick.h"

namespace breltomi::tests {

// What a simulated run works with besides its terminal.
struct SimulatedServices {
  // The services on `terminal`.
  app::RunServices on(platform::Terminal& terminal);

  SimulatedTick tick;
  RecordingTone tone;
  RecordingClock clock;
  std::unique_ptr<platform::FileSystem> files = platform::system_files();
};

// Holds a simulated run in a forked child still at its first wait for the
// music (inside the first tune, the eigenvalues printed) until the test lets
// it go on: what the test does meanwhile happens during the tune.
class RunHold {
 public:
  RunHold();
  ~RunHold();
  RunHold(const RunHold&) = delete;
  RunHold& operator=(const RunHold&) = delete;

  void release();
  // In the child: waits for release().
  void wait() const;

 private:
  int read_ = -1;
  int write_ = -1;
};

struct SimulatedOptions {
  // Where the run is held; none when null.
  const RunHold* hold = nullptr;
};

// A forked child's main that does what the binary's does (the standard
// streams claimed, the process's terminal) and runs the program simulated.
std::function<int()> simulated_program(SimulatedOptions options = {});

// run_redirected() with the simulated program in place of the binary.
RedirectedRun run_simulated(const std::string& input, const std::string& directory = {},
                            std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace breltomi::tests
