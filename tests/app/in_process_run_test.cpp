// Whole runs inside the test process, the program's entry on a scripted
// terminal with the music on a simulated tick: the final key wait, and a
// standard output that fails after E.TXT is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/main.h"
#include "support/fake_terminal.h"
#include "support/sandbox.h"
#include "support/simulated_program.h"

namespace breltomi::tests {
namespace {

// The run from the first prompt to its end; its exit status.
int whole_run(FakeTerminal& terminal) {
  SimulatedServices services;
  return app::main_entry(services.on(terminal));
}

const std::string entries = "1\r2\r3\r4\r5\r6\r7\r8\r9\r";
const std::string rows =
    " 1             2             3 \r\n"
    " 4             5             6 \r\n"
    " 7             8             9 \r\n";

// The keys typed at the final wait, in order: the wait ends at the first one
// that gives the program a text, and the rest stay unread.
struct KeyWaitCase {
  const char* name;
  std::string keys;
  std::string unread;
};

TEST(KeyWait, EndsAtTheFirstKeyWithAText) {
  const KeyWaitCase cases[] = {
      {"Alt+- after Alt+, and Ctrl+Up", "\x1b,\x1b[1;5A\x1b-z", "z"},
      {"Alt+= after Alt+,", "\x1b,\x1b=z", "z"},
      {"Ctrl+Up gives nothing", "\x1b[1;5Az", ""},
      {"Alt+, gives nothing", "\x1b,z", ""},
      {"F1", "\x1bOPz", "z"},
  };
  for (const KeyWaitCase& c : cases) {
    ScopedTempDir dir;
    FakeTerminal terminal(entries + c.keys, true);
    EXPECT_EQ(whole_run(terminal), 0) << c.name;
    EXPECT_EQ(terminal.unread(), c.unread) << c.name;
    EXPECT_EQ(file_bytes("E.TXT"), rows) << c.name;
  }
}

// Standard output that fails only at the last write: E.TXT is whole, the run
// says why on standard error and ends with status 1.
TEST(OutputLost, AfterETxtLeavesItWhole) {
  ScopedTempDir dir;
  FakeTerminal whole(entries + "k", false);
  ASSERT_EQ(whole_run(whole), 0);
  ASSERT_EQ(file_bytes("E.TXT"), rows);
  std::filesystem::remove("E.TXT");

  FakeTerminal failing(entries + "k", false);
  failing.room = whole.output.size() - 1;
  EXPECT_EQ(whole_run(failing), 1);
  EXPECT_EQ(failing.errors, "breltomi: standard output: No space left on device\n");
  EXPECT_EQ(file_bytes("E.TXT"), rows);
}

}  // namespace
}  // namespace breltomi::tests
