#pragma once
// A console on a redirected fake terminal, so that the phases can print and
// faults can make their report; helpers to run a step and see how it ended.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "console/run_end.h"
#include "core/run_state.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "support/fake_terminal.h"

namespace breltomi::numerics::tests {

class RunFixture : public ::testing::Test {
 protected:
  // What the step printed, with CR LF line ends turned into "\n".
  std::string printed() {
    console.screen.flush();
    std::string text;
    for (char c : terminal_.output) {
      if (c != '\r') text += c;
    }
    return text;
  }

  // Runs `step`; true when it ended the run, which then ends as a run does
  // (a fault with its report).
  bool ends_run(const std::function<void()>& step) {
    try {
      step();
    } catch (const console::RunEnd& end) {
      console::end_run(console, nullptr, end);
      return true;
    }
    return false;
  }

  static Matrix3 rows(std::array<double, 9> cells) { return Matrix3{cells}; }

 private:
  breltomi::tests::FakeTerminal terminal_{"", false};
  std::unique_ptr<platform::FileSystem> files_ = platform::system_files();

 protected:
  console::Console console{terminal_, *files_, platform::system_clock()};
  RunState state;
};

}  // namespace breltomi::numerics::tests
