#pragma once
// A console on a redirected fake terminal, so that the phases can print and
// faults can make their report; helpers to run a step and see how it ended.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "console/program_end.h"
#include "core/run_state.h"
#include "platform/posix_file_system.h"
#include "support/fake_terminal.h"

namespace breltomi::numerics::tests {

class RunFixture : public ::testing::Test {
 protected:
  // What the step printed, with CR LF line ends turned into "\n".
  std::string printed() {
    console_.screen.flush();
    std::string text;
    for (char c : terminal_.output) {
      if (c != '\r') text += c;
    }
    return text;
  }

  // Runs `step`; true when it ended the run through a fault report.
  bool ends_run(const std::function<void()>& step) {
    try {
      step();
    } catch (const console::ProgramEnd&) {
      return true;
    }
    return false;
  }

  static Matrix3 rows(std::array<double, 9> cells) { return Matrix3{cells}; }

  RunState state;

 private:
  breltomi::tests::FakeTerminal terminal_{"", false};
  platform::PosixFileSystem files_;
  console::Console console_{terminal_, files_};
};

}  // namespace breltomi::numerics::tests
