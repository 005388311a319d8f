// The Windows program at a console under Wine, in a pseudo-terminal beside
// the Linux build in another: the same keys must give the same screen and
// the same end. Wine's console reads the terminal's bytes and hands the
// program key records with their scan codes, so these runs go through the
// console's own input: the line editor's keys, Ctrl+C (which Wine sends as
// a control event the program puts back as the key), and the key wait,
// which a key without a text of its own does not end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/pty_session.h"
#include "support/sandbox.h"
#include "support/screen_checks.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

// What a user types, a step at a time.
struct Step {
  std::string keys;
  // Text the screen shows once the step is taken.
  std::string shown;
  // Whether the program still waits for keys after it.
  bool waits = true;
};

struct Session {
  ScopedTempDir dir;
  PtySession terminal;
  explicit Session(const std::string& program) : terminal(program, window(25, 80, dir.path())) {}
};

// Takes the steps on both programs; each screen must be the same.
void expect_same_screens(const std::vector<Step>& steps, ExitStatus end) {
  Session windows(program_path());
  Session linux_side(BRELTOMI_LINUX_EXE);
  for (Session* s : {&windows, &linux_side}) {
    ASSERT_TRUE(s->terminal.wait_for_text(" 1,1? ", 20s)) << s->terminal.screen();
  }
  // Wine's console takes the terminal's input raw a moment after the
  // program first looks at it, on a thread of its own: until then the
  // terminal itself echoes what is typed. On Windows the console holds
  // typed-ahead keys as records from the start.
  windows.terminal.pump_for(1s);
  for (const Step& step : steps) {
    for (Session* s : {&windows, &linux_side}) {
      s->terminal.send(step.keys);
      ASSERT_TRUE(s->terminal.wait_for_text(step.shown, 30s))
          << "after " << step.keys.size() << " bytes:\n"
          << s->terminal.screen();
    }
    for (Session* s : {&windows, &linux_side}) {
      const ExitStatus status = s->terminal.wait_exit(step.waits ? 500ms : 20s);
      EXPECT_EQ(status.how == ExitStatus::How::running, step.waits) << s->terminal.screen();
      if (!step.waits) {
        EXPECT_EQ(status, end);
      }
    }
    EXPECT_EQ(windows.terminal.screen(), linux_side.terminal.screen());
  }
}

const std::string left = "\x1b[D";
const std::string home = "\x1b[H";  // xterm's; Wine knows no other
const std::string end = "\x1b[F";
const std::string del = "\x1b[3~";
const std::string backspace = "\x7f";
const std::string ctrl_left = "\x1b[1;5D";
const std::string ctrl_up = "\x1b[1;5A";
const std::string f1 = "\x1bOP";

TEST(WineConsole, TheLineEditorsKeysAndTheKeyWaitsScanCodes) {
  expect_same_screens(
      {
          {"3" + left + "2" + end + "x" + backspace + "\r", " 1,2? "},
          {"1 5" + ctrl_left + del + "\r", " 1,3? "},
          {"10" + home + del + "\r", " 2,1? "},
          {"1\r3\r1\r0\r1\r4\r", "PRESS A KEY TO CONTINUE"},
          // Ctrl+Up (8Dh) gives the key poll no text: the wait goes on.
          {ctrl_up, "PRESS A KEY TO CONTINUE"},
          {f1, "PRESS A KEY TO CONTINUE", false},
      },
      ExitStatus::exited_with(0));
}

TEST(WineConsole, CtrlCAtAnEntryIsABreak) {
  // Wine's terminal takes Ctrl+C as an interrupt, which drops the bytes not
  // yet read: the keys before it are typed first.
  expect_same_screens({{"12", " 1,1? 12"},
                       {"\x03", "Hit any key to return to system"},
                       {"k", "Hit any key to return to system", false}},
                      ExitStatus::exited_with(0));
}

}  // namespace
}  // namespace breltomi::tests
