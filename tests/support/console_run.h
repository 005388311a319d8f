#pragma once
// A console on a scripted terminal, with a clock that notes pauses instead of
// sleeping, for tests of the console's operations; and a way to run a step
// that may end the run and end it then as a run ends.

#include <optional>
#include <string>
#include <utility>

#include "console/console.h"
#include "console/run_end.h"
#include "platform/file_system.h"
#include "support/fake_terminal.h"
#include "support/recording_clock.h"

namespace breltomi::tests {

struct ConsoleRun {
  // `on_console` false: standard input and output are both redirected.
  explicit ConsoleRun(std::string input = {}, bool on_console = false)
      : terminal(std::move(input), on_console) {}

  // Runs `step`. When it ends the run, the run's end is made (with `music`
  // stopped by it) and its exit status returned; nullopt when the step
  // returned.
  template <class Step>
  std::optional<int> ends(Step&& step, console::StoppableMusic* music = nullptr) {
    try {
      std::forward<Step>(step)();
    } catch (const console::RunEnd& end) {
      return console::end_run(console, music, end);
    }
    return std::nullopt;
  }

  // Everything written so far, the screen's buffer included.
  const std::string& output() {
    console.screen.flush();
    return terminal.output;
  }

  FakeTerminal terminal;
  std::unique_ptr<platform::FileSystem> files = platform::system_files();
  RecordingClock clock;
  console::Console console{terminal, *files, clock};
};

}  // namespace breltomi::tests
