// A new window size and a continue after a stop, as the terminal layer
// reports them: a waiting read ends, each change is taken once, and raw mode
// comes back after the stop.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>

#include "platform/posix/posix_terminal.h"
#include "support/pty_session.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;
using platform::PosixTerminal;
using platform::ReadStatus;

TEST(TerminalChanges, ANewWindowSizeEndsAWaitingReadAndIsTakenOnce) {
  PtySession session([] {
    PosixTerminal terminal;
    terminal.write("ready\r\n");
    if (terminal.read_byte(5000).status != ReadStatus::changed) return 2;
    const platform::TerminalChanges changes = terminal.take_changes();
    if (!changes.resized || changes.continued) return 3;
    const platform::ScreenSize size = terminal.size();
    if (size.rows != 30 || size.columns != 100) return 4;
    if (terminal.take_changes().any()) return 5;
    if (terminal.read_byte(100).status != ReadStatus::timeout) return 6;
    return 0;
  });
  ASSERT_TRUE(session.wait_for_text("ready")) << session.screen();
  session.resize(30, 100);
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
}

TEST(TerminalChanges, AChangeSeenByAWaitEndsTheNextWaitingReadAtOnce) {
  PtySession session([] {
    PosixTerminal terminal;
    terminal.write("ready\r\n");
    if (!terminal.wait_readable(5000)) return 2;
    if (terminal.read_byte(0).status != ReadStatus::timeout) return 3;
    if (terminal.read_byte(5000).status != ReadStatus::changed) return 4;
    if (!terminal.take_changes().resized) return 5;
    return 0;
  });
  ASSERT_TRUE(session.wait_for_text("ready")) << session.screen();
  session.resize(20, 70);
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
}

TEST(TerminalChanges, AfterAStopRawModeComesBackWithTheContinue) {
  PtySession session([] {
    PosixTerminal terminal;
    terminal.write("ready\r\n");
    if (terminal.read_byte(10000).status != ReadStatus::changed) return 2;
    if (!terminal.take_changes().continued) return 3;
    terminal.write("continued\r\n");
    const platform::ReadResult key = terminal.read_byte(5000);
    if (key.status != ReadStatus::byte || key.byte != 'a') return 4;
    return 0;
  });
  ASSERT_TRUE(session.wait_for_text("ready")) << session.screen();
  session.send_signal(SIGSTOP);
  session.pump_for(100ms);
  session.act_as_shell("");
  EXPECT_EQ(session.modes(), session.initial_modes());
  session.send_signal(SIGCONT);
  ASSERT_TRUE(session.wait_for_text("continued")) << session.screen();
  EXPECT_EQ(session.modes(), raw_modes);
  // A key without Enter reaches the child.
  session.send("a");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
}

// A window resized while the process is stopped: the new size and the
// continue arrive together and both are reported, so that the screen is
// painted at the new size and raw mode comes back.
TEST(TerminalChanges, AResizeAndAContinueTogetherAreBothReported) {
  PtySession session([] {
    PosixTerminal terminal;
    terminal.write("ready\r\n");
    if (terminal.read_byte(10000).status != ReadStatus::changed) return 2;
    const platform::TerminalChanges changes = terminal.take_changes();
    if (!changes.resized) return 3;
    if (!changes.continued) return 4;
    const platform::ScreenSize size = terminal.size();
    if (size.rows != 30 || size.columns != 100) return 5;
    terminal.write("continued\r\n");
    const platform::ReadResult key = terminal.read_byte(5000);
    if (key.status != ReadStatus::byte || key.byte != 'a') return 6;
    return 0;
  });
  ASSERT_TRUE(session.wait_for_text("ready")) << session.screen();
  session.send_signal(SIGSTOP);
  session.pump_for(100ms);
  session.act_as_shell("");
  session.resize(30, 100);
  session.send_signal(SIGCONT);
  ASSERT_TRUE(session.wait_for_text("continued")) << session.screen();
  EXPECT_EQ(session.modes(), raw_modes);
  session.send("a");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
}

}  // namespace
}  // namespace breltomi::tests
