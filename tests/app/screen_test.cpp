// Whole runs in a pseudo-terminal, the screen rendered by a real terminal
// emulator: what a user at a terminal sees, at several window sizes. Runs
// that go through the tunes are the program's wiring on a simulated tick
// (simulated_program.h), compared with the kept runs of the same keys; the
// binary's own such run is binary_run_test.cpp's.

#include <signal.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kept_runs.h"
#include "support/program_run.h"
#include "support/pty_session.h"
#include "support/sandbox.h"
#include "support/screen_checks.h"
#include "support/simulated_program.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> tridiagonal = {"2", "1", "0", "1", "3", "1", "0", "1", "4"};

// Rows come first here, yet PrintTo and the test names put columns first: Size{25, 80} shows as
// 80x25.
struct Size {
  int rows;
  int columns;
};

void PrintTo(const Size& size, std::ostream* out) {
  *out << size.columns << "x" << size.rows;
}

class FullRun : public ::testing::TestWithParam<Size> {};

TEST_P(FullRun, ScreenShowsTheKeptRunAndTheTerminalComesBack) {
  const Size size = GetParam();
  for (const std::string name : {"tridiagonal", "thirds"}) {
    SCOPED_TRACE(name);
    ScopedTempDir dir;
    PtySession session(simulated_program(), window(size.rows, size.columns, dir.path()));
    ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
    type_entries(session, kept_entries(name));
    ASSERT_TRUE(session.wait_for_text("PRESS A KEY TO CONTINUE")) << session.screen();
    expect_screen_shows_transcript(session, kept_run(name, "screen"), size.rows - 1);
    EXPECT_EQ(session.row(size.rows - 1), "") << "the bottom row stays blank";
    for (int row = 0; row < size.rows; ++row) EXPECT_LE(session.row(row).size(), 80u);
    session.send("k");
    EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
    EXPECT_EQ(session.modes(), session.initial_modes());
    EXPECT_EQ(file_bytes(dir.path() + "/E.TXT"), kept_run(name, "E.TXT"));
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, FullRun, ::testing::Values(Size{25, 80}, Size{40, 120}),
                         [](const ::testing::TestParamInfo<Size>& param_info) {
                           return std::to_string(param_info.param.columns) + "x" +
                                  std::to_string(param_info.param.rows);
                         });

// On a terminal narrower than 80 columns the terminal folds each 80-column line
// onto two rows; the run still completes and ends the same way.
TEST(NarrowTerminal, LinesFoldAndTheRunCompletes) {
  ScopedTempDir dir;
  PtySession session(simulated_program(), window(20, 60, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  type_entries(session, tridiagonal);
  ASSERT_TRUE(session.wait_for_text("PRESS A KEY TO CONTINU")) << session.screen();
  EXPECT_GE(session.find_row("8990919293949596979899100101102"), 0) << session.screen();
  session.send("k");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
  EXPECT_EQ(session.modes(), session.initial_modes());
}

TEST(NarrowTerminal, EditingALongEntryFollowsTheFoldedRows) {
  ScopedTempDir dir;
  PtySession session(program_path(), window(20, 60, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  // With the 6-column prompt these 70 digits reach column 76, so 54 of them stay on the first row
  // and 16 go to the second.
  const std::string digits =
      "1234567890123456789012345678901234567890123456789012345678901234567890";
  session.send(digits);
  session.send("\x1b[H");  // Home
  session.pump_for(100ms);
  // Typing replaces the character under the cursor: the 9 takes the place of the leading 1 and the
  // other digits do not move.
  session.send("9");
  session.send("\x1b[F");  // End
  session.pump_for(100ms);
  session.send("8");
  session.pump_for(300ms);
  // The 80-column line " 1,1? " + 70 characters folds after 60 columns.
  EXPECT_EQ(session.row(1), " 1,1? 9" + digits.substr(1, 53)) << session.screen();
  EXPECT_EQ(session.row(2), digits.substr(54) + "8");
  // Positions count from 0: 16 folded digits and the appended 8 fill columns 0 to 16, which leaves
  // the cursor at 17.
  EXPECT_EQ(session.cursor(), (CursorPosition{2, 17}));
}

TEST(Dialogue, RejectedEntriesInColumnOneAndThree) {
  ScopedTempDir dir;
  PtySession session(program_path(), window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  session.send("x\r");
  ASSERT_TRUE(session.wait_for_text("Redo from start")) << session.screen();
  // The comma makes the third entry two values where one is asked for, so it is rejected.
  session.send("1\r2\r3,4\r");
  session.pump_for(300ms);
  EXPECT_EQ(session.row(1), " 1,1? x") << session.screen();
  EXPECT_EQ(session.row(2), "Redo from start");
  EXPECT_EQ(session.row(3), " 1,1? 1 1,2? 2 1,3? 3,4");
  // An entry in column three ends its line before it is checked, so the rejection leaves a blank
  // row that the one in column one does not.
  EXPECT_EQ(session.row(4), "");
  EXPECT_EQ(session.row(5), "Redo from start");
  // Only the rejected entry is asked again; the 1 and 2 stay accepted. The row text lacks the
  // prompt's trailing space, but the cursor at column 6 shows it was printed.
  EXPECT_EQ(session.row(6), " 1,3?");
  EXPECT_EQ(session.cursor(), (CursorPosition{6, 6}));
}

TEST(Dialogue, CtrlTShowsAndHidesTheKeyLine) {
  ScopedTempDir dir;
  PtySession session(program_path(), window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  session.send("12\x14");
  session.pump_for(300ms);
  EXPECT_NE(session.row(24), "") << session.screen();
  EXPECT_EQ(session.row(1), " 1,1? 12");
  session.send("\x14");
  session.pump_for(300ms);
  EXPECT_EQ(session.row(24), "") << session.screen();
  // Enter must still accept the 12 typed before the key line was switched on and off.
  session.send("\r");
  ASSERT_TRUE(session.wait_for_text(" 1,2? ")) << session.screen();
  EXPECT_EQ(session.row(1), " 1,1? 12 1,2?");
}

TEST(Faults, ReportThenClosingWaitThenExitZero) {
  ScopedTempDir dir;
  PtySession session(program_path(), window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  // A diagonal matrix with 3 twice, which overflows before the eigenvalue heading is printed.
  type_entries(session, {"3", "0", "0", "0", "2", "0", "0", "0", "3"});
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system", 30s)) << session.screen();
  const int report = session.find_row("Overflow in module BRELTOMI at address ");
  // At least 1, so that the row above the report exists for the next check.
  ASSERT_GE(report, 1) << session.screen();
  EXPECT_EQ(session.row(report - 1), "") << "a blank line before the report";
  EXPECT_EQ(session.row(report + 1), "");
  EXPECT_EQ(session.row(report + 2), "Hit any key to return to system");
  EXPECT_EQ(session.find_row("EIGENVALUES ARE"), -1);
  // A key typed during the pause after the prompt is discarded; this one comes after it.
  session.pump_for(500ms);
  session.send("k");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
  EXPECT_EQ(session.modes(), session.initial_modes());
  // The echo comes before the fault on the screen, but none of it may be in the file.
  EXPECT_EQ(file_bytes(dir.path() + "/E.TXT"), "");
}

TEST(Faults, CtrlCWhileTypingTheSecondEntry) {
  ScopedTempDir dir;
  PtySession session(program_path(), window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  // The 5 is entered, while the 7 is still being edited when Ctrl-C arrives.
  session.send("5\r7");
  ASSERT_TRUE(session.wait_for_text(" 1,2? 7")) << session.screen();
  session.send("\x03");
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system")) << session.screen();
  EXPECT_EQ(session.row(1), " 1,1? 5 1,2? 7*Break*") << session.screen();
  session.send("x");  // typed during the pause: does not answer the prompt
  session.pump_for(500ms);
  // A default ExitStatus means the program has not ended within the 100 ms.
  EXPECT_EQ(session.wait_exit(100ms), ExitStatus{}) << "still waiting for a key";
  session.send("k");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
  EXPECT_EQ(session.modes(), session.initial_modes());
}

// A signal from outside at any point of a run ends it by that signal with the
// terminal given back.
struct SignalCase {
  int signal_number;
  const char* wait_for;  // what the screen shows when the signal comes
  int entries_typed;
  // The binary, its tick and audio threads running beside the run; or, at
  // the key wait after the tunes, the program on a simulated tick.
  bool binary;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << sigabbrev_np(c.signal_number) << " at \"" << c.wait_for << "\"";
}

class SignalDuringRun : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringRun, TerminalIsRestored) {
  const SignalCase c = GetParam();
  ScopedTempDir dir;
  const PtyOptions options = window(25, 80, dir.path());
  const std::unique_ptr<PtySession> session =
      c.binary ? std::make_unique<PtySession>(program_path(), options)
               : std::make_unique<PtySession>(simulated_program(), options);
  ASSERT_TRUE(session->wait_for_text(" 1,1? ")) << session->screen();
  type_entries(*session, std::vector<std::string>(tridiagonal.begin(),
                                                  tridiagonal.begin() + c.entries_typed));
  ASSERT_TRUE(session->wait_for_text(c.wait_for, 30s)) << session->screen();
  session->send_signal(c.signal_number);
  EXPECT_EQ(session->wait_exit(), ExitStatus::killed_by(c.signal_number));
  EXPECT_EQ(session->modes(), session->initial_modes());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringRun,
                         ::testing::Values(SignalCase{SIGTERM, " 2,1? ", 3, true},
                                           SignalCase{SIGHUP, "EIGENVALUES ARE", 9, true},
                                           SignalCase{SIGINT, "EIGENVALUES ARE", 9, true},
                                           SignalCase{SIGQUIT, "PRESS A KEY TO CONTINUE", 9, false},
                                           SignalCase{SIGTERM, "PRESS A KEY TO CONTINUE", 9,
                                                      false}),
                         [](const ::testing::TestParamInfo<SignalCase>& param_info) {
                           return std::string(sigabbrev_np(param_info.param.signal_number)) + "_" +
                                  std::to_string(param_info.index);
                         });

}  // namespace
}  // namespace breltomi::tests
