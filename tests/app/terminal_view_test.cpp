// The terminal as a view of what the program printed: after the window is
// narrowed and widened, after a stop and a continue with a shell's output in
// between, and after the end of the run; on a terminal that keeps its rows on
// a new width (libvterm) and on one that folds them anew (tmux).

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/pty_session.h"
#include "support/sandbox.h"
#include "support/screen_checks.h"
#include "support/simulated_program.h"
#include "support/tmux_session.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

const std::string heading = "Input 3x3 matrix row by row";
const std::string labels =
    "1       2       3       4       5       6       7       8       9       10";

// The label line as a terminal `columns` wide shows it.
std::string labels_cut(int columns) {
  return trimmed(labels.substr(0, static_cast<std::size_t>(columns)));
}

std::string hundred_digits() {
  std::string digits;
  for (int i = 0; i < 10; ++i) digits += "1234567890";
  return digits;
}

// The rows a 100-character entry takes at `columns`: the prompt's line of 80
// columns folded, then the rest of the entry; none of them twice.
std::vector<std::string> entry_rows(int columns) {
  const std::string line = " 1,1? " + hundred_digits();
  const std::string first = line.substr(0, 80);
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < first.size(); at += static_cast<std::size_t>(columns)) {
    rows.push_back(first.substr(at, static_cast<std::size_t>(columns)));
  }
  rows.push_back(line.substr(80));
  return rows;
}

// Rows 1 on show the entry as entry_rows(columns), and nothing but blanks
// follows down to `last_row`.
template <class Rows>
void expect_entry_shown_once(const Rows& row, int columns, int last_row,
                             const std::string& screen) {
  const std::vector<std::string> expected = entry_rows(columns);
  EXPECT_EQ(row(0), heading) << screen;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(row(static_cast<int>(i) + 1), expected[i]) << "row " << i + 1 << "\n" << screen;
  }
  for (int r = static_cast<int>(expected.size()) + 1; r <= last_row; ++r) {
    EXPECT_EQ(row(r), "") << "row " << r << "\n" << screen;
  }
}

TEST(TerminalView, TheLabelLineIsCutToTheWidthAndComesBackWhole) {
  ScopedTempDir dir;
  PtySession session(program_path(), window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  session.send("12\x14");
  ASSERT_TRUE(session.wait_for_text("9       10")) << session.screen();
  for (const int columns : {60, 40, 80}) {
    SCOPED_TRACE(columns);
    session.resize(25, columns);
    session.pump_for(300ms);
    EXPECT_EQ(session.row(24), labels_cut(columns)) << session.screen();
    EXPECT_EQ(session.row(0), heading);
    EXPECT_EQ(session.row(1), " 1,1? 12");
    for (int row = 2; row < 24; ++row) EXPECT_EQ(session.row(row), "") << session.screen();
    EXPECT_EQ(session.cursor(), (CursorPosition{1, 8}));
  }
}

TEST(TerminalView, ANarrowedLongEntryShowsOnceAndTheTextBeforeItStays) {
  ScopedTempDir dir;
  PtySession session(program_path(), window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  session.send(hundred_digits());
  ASSERT_TRUE(session.wait_for_text("567890123456789012345678901234567890")) << session.screen();
  for (const int columns : {60, 40, 80}) {
    SCOPED_TRACE(columns);
    session.resize(25, columns);
    session.pump_for(300ms);
    expect_entry_shown_once([&](int r) { return session.row(r); }, columns, 24, session.screen());
    const int last = static_cast<int>(entry_rows(columns).size());
    EXPECT_EQ(session.cursor(), (CursorPosition{last, 26}));
  }
}

TEST(TerminalView, OnATerminalThatFoldsItsRowsAnewTheEntryShowsOnce) {
  ScopedTempDir dir;
  TmuxSession tmux(program_path(), dir.path(), 25, 80);
  ASSERT_TRUE(tmux.ready()) << tmux.problem();
  ASSERT_TRUE(tmux.wait_for_text(" 1,1?"));
  tmux.key("C-t");
  tmux.type(hundred_digits());
  ASSERT_TRUE(tmux.wait_for_text("567890123456789012345678901234567890"));
  for (const int columns : {60, 40, 80}) {
    SCOPED_TRACE(columns);
    tmux.resize(25, columns);
    std::this_thread::sleep_for(400ms);
    std::vector<std::string> rows = tmux.rows();
    std::string screen;
    for (const std::string& row : rows) screen += row + "\n";
    ASSERT_EQ(rows.size(), 25u) << screen;
    expect_entry_shown_once([&](int r) { return rows[static_cast<std::size_t>(r)]; }, columns, 23,
                            screen);
    EXPECT_EQ(rows[24], labels_cut(columns)) << screen;
    const int last = static_cast<int>(entry_rows(columns).size());
    EXPECT_EQ(tmux.cursor(), (CursorPosition{last, 26}));
  }
}

// The process that `parent` started, as /proc tells it.
int child_of(int parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  int child = -1;
  children >> child;
  return child;
}

// Run from an interactive shell, stopped at the prompt from outside, the
// shell's lines printed, then `fg`: the label line is gone while stopped, and
// after the continue the prompt, the entry and the label line are back with
// the cursor where the next key lands.
TEST(TerminalView, AfterAStopAndFgTheLineBeingEditedIsBack) {
  ScopedTempDir dir;
  PtyOptions options = window(25, 80, dir.path());
  options.environment = {{"TERM", "xterm"}, {"PS1", "$ "}};
  PtySession shell(
      [] {
        ::execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
        return 127;
      },
      options);
  ASSERT_TRUE(shell.wait_for_text("$")) << shell.screen();
  shell.send("PS1='$ '; " + program_path() + "\r");
  ASSERT_TRUE(shell.wait_for_text(" 1,1? ")) << shell.screen();
  shell.send("12\x14");
  ASSERT_TRUE(shell.wait_for_text("9       10")) << shell.screen();
  const int program = child_of(shell.pid());
  ASSERT_GT(program, 0);
  ASSERT_EQ(::kill(program, SIGTSTP), 0);
  ASSERT_TRUE(shell.wait_for_text("Stopped")) << shell.screen();
  EXPECT_EQ(shell.find_row("9       10"), -1) << "the label line stays while stopped\n"
                                              << shell.screen();
  shell.send("echo other output\r");
  ASSERT_TRUE(shell.wait_for_text("other output")) << shell.screen();
  shell.send("fg\r");
  shell.pump_for(500ms);
  EXPECT_EQ(shell.row(0), heading) << shell.screen();
  EXPECT_EQ(shell.row(1), " 1,1? 12");
  for (int row = 2; row < 24; ++row) EXPECT_EQ(shell.row(row), "") << shell.screen();
  EXPECT_EQ(shell.row(24), labels_cut(80));
  EXPECT_EQ(shell.cursor(), (CursorPosition{1, 8}));
  shell.send("3");
  shell.pump_for(200ms);
  EXPECT_EQ(shell.row(1), " 1,1? 123") << shell.screen();
  ::kill(program, SIGTERM);
}

// A run that ends with the label line shown leaves no label line behind.
// (On the program's wiring with a simulated tick: simulated_program.h.)
TEST(TerminalView, TheEndOfTheRunLeavesNoLabelLine) {
  ScopedTempDir dir;
  PtySession session(simulated_program(), window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  session.send("\x14");
  type_entries(session, {"2", "1", "0", "1", "3", "1", "0", "1", "4"});
  ASSERT_TRUE(session.wait_for_text("PRESS A KEY TO CONTINUE")) << session.screen();
  EXPECT_EQ(session.row(24), labels_cut(80)) << session.screen();
  session.send("k");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
  EXPECT_EQ(session.row(24), "") << session.screen();
  EXPECT_EQ(session.find_row("9       10"), -1) << session.screen();
  EXPECT_GE(session.find_row("PRESS A KEY TO CONTINUE"), 0) << "the last screen stays";
}

}  // namespace
}  // namespace breltomi::tests
