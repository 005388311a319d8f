// The screen as the run goes: a signal during the first tune, a window that
// changes size during the run, a stop and a continue, and the number of
// writes a whole run takes. Runs that go on through the tunes are the
// program's wiring on a simulated tick (simulated_program.h), held inside
// the first tune where the test acts there, and are compared with the kept
// run of the same keys. That the binary shows its output while the tunes
// play is binary_run_test.cpp's.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/main.h"
#include "kept_runs.h"
#include "platform/posix/posix_terminal.h"
#include "support/program_run.h"
#include "support/pty_session.h"
#include "support/sandbox.h"
#include "support/screen_checks.h"
#include "support/simulated_program.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> tridiagonal = {"2", "1", "0", "1", "3", "1", "0", "1", "4"};
const std::string eigenvalues = " 1.267949192431124           3             4.732050807568876";

std::string entries_input(const std::vector<std::string>& entries) {
  std::string input;
  for (const std::string& e : entries) input += e + "\r";
  return input;
}

// The text window (rows 0 to window_rows - 1) ends with the lines of a
// redirected run's transcript: its last printed line stands on the row above the cursor's, the
// lines before it above, and nothing is below. Where the window starts
// depends on how the emulator took rows away when the window got shorter.
void expect_window_ends_with_transcript(const PtySession& session, const std::string& transcript,
                                        int window_rows) {
  std::vector<std::string> lines = lines_of(transcript);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  ASSERT_FALSE(lines.empty());
  const int last = session.cursor().row - 1;
  ASSERT_GE(last, 0) << session.screen();
  ASSERT_LT(last, window_rows) << session.screen();
  for (int row = last, line = static_cast<int>(lines.size()) - 1; row >= 0 && line >= 0;
       --row, --line) {
    EXPECT_EQ(session.row(row), trimmed(lines[static_cast<std::size_t>(line)]))
        << "row " << row << "\n"
        << session.screen();
  }
  for (int row = last + 1; row < window_rows; ++row) {
    EXPECT_EQ(session.row(row), "") << "row " << row << "\n" << session.screen();
  }
}

TEST(LiveScreen, ASignalDuringTheFirstTuneLeavesTheEigenvaluesOnTheLastScreen) {
  ScopedTempDir dir;
  PtySession session(program_path(), window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  type_entries(session, tridiagonal);
  session.pump_for(1500ms);
  session.send_signal(SIGTERM);
  EXPECT_EQ(session.wait_exit(), ExitStatus::killed_by(SIGTERM));
  EXPECT_EQ(session.row(3), " 3,1? 0 3,2? 1 3,3? 4") << session.screen();
  EXPECT_EQ(session.row(6), " 0             1             4");
  EXPECT_EQ(session.row(7), "EIGENVALUES ARE");
  EXPECT_EQ(session.row(8), eigenvalues);
  EXPECT_EQ(session.modes(), session.initial_modes());
}

// The label line on the bottom row, once, or a blank bottom row.
void expect_bottom_row(const PtySession& session, int rows, bool labels) {
  const std::string bottom = session.row(rows - 1);
  if (!labels) {
    EXPECT_EQ(bottom, "") << session.screen();
    return;
  }
  EXPECT_EQ(bottom.substr(0, 9), "1       2") << session.screen();
  int label_lines = 0;
  for (int row = 0; row < rows; ++row) label_lines += session.row(row) == bottom ? 1 : 0;
  EXPECT_EQ(label_lines, 1) << session.screen();
}

// The window grows while the first tune plays and the output goes on in all
// its rows but the bottom one; at the key wait it gets its old size back.
class WindowResized : public ::testing::TestWithParam<bool> {};

TEST_P(WindowResized, TheTextWindowAndTheLabelLineFollowTheWindow) {
  const bool labels = GetParam();
  ScopedTempDir dir;
  const std::string kept_screen = kept_run("tridiagonal", "screen");
  RunHold first_tune;
  PtySession session(simulated_program({.hold = &first_tune}), window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  if (labels) session.send("\x14");
  type_entries(session, kept_entries("tridiagonal"));
  ASSERT_TRUE(session.wait_for_text(eigenvalues)) << session.screen();
  session.resize(30, 80);
  first_tune.release();
  ASSERT_TRUE(session.wait_for_text("PRESS A KEY TO CONTINUE")) << session.screen();
  session.pump_for(300ms);
  expect_window_ends_with_transcript(session, kept_screen, 29);
  EXPECT_EQ(session.cursor().row, 28) << "the window has scrolled through all its rows";
  expect_bottom_row(session, 30, labels);
  session.resize(25, 80);
  session.pump_for(700ms);
  expect_window_ends_with_transcript(session, kept_screen, 24);
  expect_bottom_row(session, 25, labels);
  session.send("k");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
  EXPECT_EQ(session.modes(), session.initial_modes());
}

INSTANTIATE_TEST_SUITE_P(Labels, WindowResized, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                           return std::string(param_info.param ? "LabelsShown" : "LabelsHidden");
                         });

// Stopped at the first prompt with the label line shown; meanwhile a shell
// takes the terminal back, resets the scroll region and clears the bottom
// row. After the continue the run goes on in raw mode, in its text window,
// with its label line.
TEST(Stopped, RawModeTheTextWindowAndTheLabelLineComeBack) {
  ScopedTempDir dir;
  PtySession session(simulated_program(), window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  session.send("\x14");
  session.pump_for(300ms);
  session.send_signal(SIGSTOP);
  session.pump_for(100ms);
  session.act_as_shell(
      "\x1b"
      "7\x1b[r\x1b[25;1H\x1b[2K\x1b"
      "8");
  session.send_signal(SIGCONT);
  session.pump_for(300ms);
  EXPECT_EQ(session.modes(), TerminalModes{});
  expect_bottom_row(session, 25, true);
  type_entries(session, kept_entries("tridiagonal"));
  ASSERT_TRUE(session.wait_for_text("PRESS A KEY TO CONTINUE")) << session.screen();
  session.pump_for(300ms);
  expect_window_ends_with_transcript(session, kept_run("tridiagonal", "screen"), 24);
  expect_bottom_row(session, 25, true);
  session.send("k");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
}

// A 100-character entry typed at 80 columns, the window narrowed to 60, then
// Home and a digit: the entry is folded anew and reads as typed.
TEST(WindowNarrowed, AnEntryEditedAfterwardsFoldsAtTheNewWidth) {
  ScopedTempDir dir;
  PtySession session(program_path(), window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  std::string digits;
  for (int i = 0; i < 10; ++i) digits += "1234567890";
  session.send(digits);
  ASSERT_TRUE(session.wait_for_text(digits.substr(74))) << session.screen();
  session.resize(25, 60);
  session.pump_for(300ms);
  session.send("\x1b[H");  // Home
  session.pump_for(100ms);
  session.send("9");
  session.pump_for(300ms);
  const std::string edited = "9" + digits.substr(1);
  // The 80-column line " 1,1? " + 74 characters takes two rows of 60.
  EXPECT_EQ(session.row(1), " 1,1? " + edited.substr(0, 54)) << session.screen();
  EXPECT_EQ(session.row(2), edited.substr(54, 20));
  EXPECT_EQ(session.row(3), edited.substr(74));
  EXPECT_EQ(session.cursor(), (CursorPosition{1, 7}));
  session.send("\x1b[F\r");  // End, Enter
  std::vector<std::string> entries = tridiagonal;
  entries[0] = edited;
  type_entries(session, std::vector<std::string>(entries.begin() + 1, entries.end()));
  // The echo's first row is the redirected run's.
  const std::string echo = trimmed(lines_of(run_simulated(entries_input(entries)).output).at(4));
  ASSERT_EQ(echo.substr(0, 6), " 9.234") << echo;
  EXPECT_TRUE(session.wait_for_text(echo)) << session.screen();
}

// Forwards to the process's terminal and counts the writes.
class CountingTerminal final : public platform::Terminal {
 public:
  explicit CountingTerminal(platform::Terminal& terminal) : terminal_(terminal) {}
  bool input_is_console() const override { return terminal_.input_is_console(); }
  bool output_is_console() const override { return terminal_.output_is_console(); }
  bool output_is_terminal() const override { return terminal_.output_is_terminal(); }
  std::optional<platform::OutputFailure> write(std::string_view bytes) override {
    ++writes;
    return terminal_.write(bytes);
  }
  void write_error_line(std::string_view line) override { terminal_.write_error_line(line); }
  bool input_buffered() const override { return terminal_.input_buffered(); }
  void set_label_row(bool shown) override { terminal_.set_label_row(shown); }
  platform::ReadResult read_byte(int timeout_ms) override {
    return terminal_.read_byte(timeout_ms);
  }
  bool wait_readable(int timeout_ms) override { return terminal_.wait_readable(timeout_ms); }
  platform::ScreenSize size() const override { return terminal_.size(); }
  platform::TerminalChanges take_changes() override { return terminal_.take_changes(); }
  int writes = 0;

 private:
  platform::Terminal& terminal_;
};

// A write for each line and each burst of keys, not for each character.
TEST(LiveScreen, AWholeRunWritesAboutOncePerLineAndKey) {
  ScopedTempDir dir;
  const std::string count_file = dir.path() + "/writes";
  PtySession session(
      [&count_file] {
        platform::PosixTerminal terminal;
        CountingTerminal counting(terminal);
        SimulatedServices services;
        const int status = app::main_entry(services.on(counting));
        std::ofstream(count_file) << counting.writes;
        return status;
      },
      window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  int keys = 0;
  for (const std::string& e : tridiagonal) {
    session.send(e + "\r");
    keys += static_cast<int>(e.size()) + 1;
    session.pump_for(50ms);
  }
  ASSERT_TRUE(session.wait_for_text("PRESS A KEY TO CONTINUE")) << session.screen();
  session.send("k");
  ++keys;
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
  int writes = -1;
  std::ifstream(count_file) >> writes;
  const std::string& output = session.output();
  int lines = 0;
  for (std::size_t at = output.find('\n'); at != std::string::npos;
       at = output.find('\n', at + 1)) {
    ++lines;
  }
  // The clear, and what is shown before the key wait and at the end.
  constexpr int others = 4;
  EXPECT_GT(writes, 0);
  EXPECT_LE(writes, lines + keys + others) << output.size() << " bytes";
  RecordProperty("writes", writes);
  RecordProperty("bytes", static_cast<int>(output.size()));
  RecordProperty("lines", lines);
  RecordProperty("keys", keys);
}

}  // namespace
}  // namespace breltomi::tests
