// Whole runs of the program binary itself, with its own tick and audio
// threads playing the tunes in real time: redirected and at a terminal, each
// compared with the kept run of the same keys. Only these show that nothing
// but the program writes to its screen (no message of the sound libraries),
// that the screen and the pipe get the eigenvalues while the first tune
// plays and the eigenvectors after the foreground tunes, that the key wait
// sleeps with real threads beside it, and that the terminal comes back after
// them. The other whole
// runs use the program's wiring on a simulated tick (simulated_program.h).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "kept_runs.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "support/pty_session.h"
#include "support/sandbox.h"
#include "support/screen_checks.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string run_name = "tridiagonal";
const std::string eigenvalues = " 1.267949192431124           3             4.732050807568876";
// The first tune lasts 7.7 s; its first notes are a fraction of that.
constexpr auto well_inside_first_tune = 3s;
// The first tune and the two in the foreground take more than this.
constexpr auto tunes = 7s;

TEST(BinaryRun, RedirectedPrintsTheKeptRunAndTheEigenvaluesDuringTheFirstTune) {
  ScopedTempDir dir;
  const RedirectedRun run = run_redirected(kept_run(run_name, "keys"), dir.path());
  ASSERT_EQ(run.status, ExitStatus::exited_with(0)) << (run.timed_out ? "(timeout)" : "");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, kept_run(run_name, "screen"));
  EXPECT_EQ(file_bytes(dir.path() + "/E.TXT"), kept_run(run_name, "E.TXT"));

  const std::size_t values = run.output.find(eigenvalues);
  const std::size_t vectors = run.output.find("EIGENVECTORS");
  ASSERT_NE(values, std::string::npos) << run.output;
  ASSERT_NE(vectors, std::string::npos) << run.output;
  const auto values_came = run.time_of_output_byte(values + eigenvalues.size());
  const auto vectors_came = run.time_of_output_byte(vectors);
  RecordProperty("eigenvalues_came_ms", static_cast<int>(values_came.count()));
  RecordProperty("eigenvectors_came_ms", static_cast<int>(vectors_came.count()));
  EXPECT_GE(values_came.count(), 0);
  EXPECT_LT(values_came, well_inside_first_tune);
  EXPECT_GE(vectors_came, tunes) << "the eigenvectors came before the tunes' end";
}

TEST(BinaryRun, AtATerminalShowsTheKeptRunWaitsAsleepAndGivesTheTerminalBack) {
  ScopedTempDir dir;
  PtySession session(program_path(), window(25, 80, dir.path()));
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  type_entries(session, kept_entries(run_name));
  const Clock::time_point typed = Clock::now();
  ASSERT_TRUE(session.wait_for_text(eigenvalues, well_inside_first_tune)) << session.screen();
  const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - typed);
  EXPECT_LT(shown, well_inside_first_tune);
  RecordProperty("eigenvalues_shown_ms", static_cast<int>(shown.count()));
  EXPECT_EQ(session.row(7), "EIGENVALUES ARE") << session.screen();
  // The eigenvectors wait for the two foreground tunes.
  EXPECT_EQ(session.find_row("EIGENVECTORS"), -1) << session.screen();

  ASSERT_TRUE(session.wait_for_text("PRESS A KEY TO CONTINUE", 30s)) << session.screen();
  EXPECT_GE(Clock::now() - typed, tunes) << "the eigenvectors came before the tunes' end";
  expect_screen_shows_transcript(session, kept_run(run_name, "screen"), 24);
  EXPECT_EQ(session.row(24), "") << "the bottom row stays blank";
  // The wait for the key sleeps until a key comes: the main thread is not
  // woken meanwhile (a poll every 50 ms would be 40 times in these 2 s).
  session.pump_for(500ms);
  const pid_t main_thread = session.pid();
  const std::int64_t slices_before = thread_runs(main_thread, main_thread).slices;
  session.pump_for(2s);
  EXPECT_LE(thread_runs(main_thread, main_thread).slices - slices_before, 4);
  session.send("k");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
  EXPECT_EQ(session.modes(), session.initial_modes());
  EXPECT_EQ(file_bytes(dir.path() + "/E.TXT"), kept_run(run_name, "E.TXT"));
}

}  // namespace
}  // namespace breltomi::tests
