// Whole runs with redirected input and output, compared byte for byte with a
// transcript built in this process from the same phases. The runs are the
// program's own wiring in a child process on pipes, with a simulated tick
// (support/simulated_program.h). The numbers themselves are checked by the
// numerics and format tests and by the kept runs of literal_run_test.cpp;
// these tests check that the run puts everything together in the right order
// and adds nothing: no stray output, E.TXT as echoed. That the binary adds
// nothing either (no sound messages) is binary_run_test.cpp's.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <regex>
#include <string>

#include "app/run_program.h"
#include "console/console.h"
#include "numerics/eigenvalues.h"
#include "numerics/eigenvectors.h"
#include "numerics/norms.h"
#include "platform/posix/posix_file_system.h"
#include "support/console_run.h"
#include "support/fake_terminal.h"
#include "support/sandbox.h"
#include "support/simulated_program.h"

namespace breltomi {
namespace {

using tests::ExitStatus;
using tests::file_bytes;
using tests::run_simulated;
using tests::ScopedTempDir;

struct Typed {
  std::array<std::string, 9> entries;  // as typed, each ended by LF
  Matrix3 matrix;                      // what they read as
};

std::string input_of(const Typed& typed) {
  std::string input;
  for (const std::string& e : typed.entries) input += e + "\n";
  return input + "k";  // the key that ends the final wait
}

// The prompts with the typed text, as the screen shows them.
std::string dialogue(const Typed& typed) {
  std::string text = "Input 3x3 matrix row by row\r\n";
  for (int i = 0; i < 9; ++i) {
    text += " " + std::to_string(i / 3 + 1) + "," + std::to_string(i % 3 + 1) + "? ";
    text += typed.entries[static_cast<std::size_t>(i)];
    if (i % 3 == 2) text += "\r\n";
  }
  return text;
}

// Runs `body` on a redirected console of this process, to the run's end when
// it ends the run; returns what it printed.
template <typename Body>
std::string printed_by(Body body) {
  tests::ConsoleRun run;
  run.ends([&] { body(run.console); });
  return run.output();
}

// The screen after the dialogue: echo, the numeric phases, the chart; or up to
// the report of the fault that ends the run.
std::string after_dialogue(const Matrix3& m) {
  return printed_by([&](console::Console& console) {
    RunState state;
    state.input_matrix = m;
    app::echo_matrix(console, state);
    numerics::compute_eigenvalues(console, state);
    numerics::compute_eigenvectors(console, state);
    numerics::compute_norms_and_inverse(console, state);
    app::print_chart(console, state);
  });
}

std::string echo_of(const Matrix3& m) {
  return printed_by([&](console::Console& console) {
    RunState state;
    state.input_matrix = m;
    app::echo_matrix(console, state);
  });
}

Typed typed(std::array<std::string, 9> entries) {
  Typed t{entries, {}};
  for (std::size_t i = 0; i < 9; ++i) t.matrix.cells[i] = std::stod(entries[i]);
  return t;
}

const std::regex report_line(
    "\r\n(Overflow|Division by zero) in module BRELTOMI at address "
    "[0-9A-F]{4}:[0-9A-F]{4}\r\n$");

struct Case {
  const char* name;
  std::array<std::string, 9> entries;
  bool completes;  // false: a fault ends the run before the chart
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class WholeRun : public ::testing::TestWithParam<Case> {};

TEST_P(WholeRun, ScreenAndFileAsBuiltFromThePhases) {
  ScopedTempDir dir;
  const Typed t = typed(GetParam().entries);
  const tests::RedirectedRun run = run_simulated(input_of(t), dir.path());
  ASSERT_EQ(run.status, ExitStatus::exited_with(0)) << (run.timed_out ? "(timeout)" : "");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, dialogue(t) + after_dialogue(t.matrix));
  if (GetParam().completes) {
    EXPECT_NE(run.output.find("PRESS A KEY TO CONTINUE\r\n"), std::string::npos);
    EXPECT_EQ(file_bytes(dir.path() + "/E.TXT"), echo_of(t.matrix));
  } else {
    EXPECT_TRUE(std::regex_search(run.output, report_line)) << run.output;
    EXPECT_EQ(file_bytes(dir.path() + "/E.TXT"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, WholeRun,
    ::testing::Values(
        Case{"tridiagonal", {"2", "1", "0", "1", "3", "1", "0", "1", "4"}, true},
        // The eigenvector of 1 has third entry 0: its augmented matrix is singular.
        Case{"upper_triangular", {"1", "2", "3", "0", "4", "5", "0", "0", "6"}, false},
        Case{"ninety_nine_passes", {"1", "2", "3", "4", "5", "6", "7", "8", "10"}, true},
        Case{"negative_and_fractions",
             {"-1.5", ".25", "3", "2", "-4", "1E-3", "0", "7", "2.5"},
             true},
        Case{"thirds_wrap_the_chart",
             {".3333333333333333", ".3333333333333333", ".3333333333333333", "1", "2", "3", "4",
              "5", "6"},
             true},
        Case{"diagonal_meets_singular_inverse",
             {"1", "0", "0", "0", "2", "0", "0", "0", "3"},
             false},
        Case{"zero_first_column", {"3", "0", "0", "0", "2", "0", "0", "0", "3"}, false},
        Case{"zero_second_column", {"1", "0", "0", "0", "3", "0", "0", "0", "3"}, false}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

TEST(RedirectedRun, ExistingLongerFileIsReplaced) {
  ScopedTempDir dir;
  tests::write_file("E.TXT", std::string(5000, 'x'));
  const Typed t = typed({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
  const tests::RedirectedRun run = run_simulated(input_of(t), dir.path());
  ASSERT_EQ(run.status.how, ExitStatus::How::exited);
  EXPECT_EQ(file_bytes("E.TXT"),
            " 1             2             3 \r\n"
            " 4             5             6 \r\n"
            " 7             8             9 \r\n");
}

TEST(RedirectedRun, FifoWithoutAReaderAsTheFileEndsTheRunAfterTheChart) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo("E.TXT", 0666), 0);
  const tests::RedirectedRun run = run_simulated("1\n2\n3\n4\n5\n6\n7\n8\n9\nk", dir.path());
  ASSERT_EQ(run.status, ExitStatus::exited_with(0)) << (run.timed_out ? "(timeout)" : "");
  EXPECT_TRUE(std::regex_search(
      run.output, std::regex("PRESS A KEY TO CONTINUE\r\n\r\nToo many files in module BRELTOMI "
                             "at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$")))
      << run.output;
}

TEST(RedirectedRun, CrLfLinesReadLikeLfLines) {
  ScopedTempDir dir;
  const Typed t = typed({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
  std::string crlf;
  for (const std::string& e : t.entries) crlf += e + "\r\n";
  const tests::RedirectedRun lf = run_simulated(input_of(t), dir.path());
  const tests::RedirectedRun cr = run_simulated(crlf + "k", dir.path());
  EXPECT_EQ(cr.output, lf.output);
  EXPECT_EQ(cr.status, ExitStatus::exited_with(0));
}

TEST(RedirectedRun, RejectedEntriesAskAgain) {
  ScopedTempDir dir;
  const tests::RedirectedRun run =
      run_simulated("x\n1\n2\n3,4\n3\n4\n5\n6\n7\n8\n9\nk", dir.path());
  ASSERT_EQ(run.status.how, ExitStatus::How::exited);
  const std::string dialogue =
      "Input 3x3 matrix row by row\r\n"
      " 1,1? x\r\nRedo from start\r\n"
      " 1,1? 1 1,2? 2 1,3? 3,4\r\n\r\nRedo from start\r\n"
      " 1,3? 3\r\n 2,1? 4";
  EXPECT_EQ(run.output.substr(0, dialogue.size()), dialogue);
  EXPECT_EQ(file_bytes("E.TXT").substr(0, 33), " 1             2             3 \r\n");
}

TEST(RedirectedRun, EndOfInputInsideAnEntryIsReported) {
  ScopedTempDir dir;
  const tests::RedirectedRun run = run_simulated("1\n2\n3\n4", dir.path());
  ASSERT_EQ(run.status, ExitStatus::exited_with(0));
  EXPECT_TRUE(std::regex_search(
      run.output, std::regex("\r\nInput past end of file in module BRELTOMI at address "
                             "[0-9A-F]{4}:[0-9A-F]{4}\r\n$")))
      << run.output;
  EXPECT_EQ(file_bytes("E.TXT"), "");
}

TEST(RedirectedRun, EndOfInputAtTheKeyWaitEndsNormally) {
  ScopedTempDir dir;
  const tests::RedirectedRun run = run_simulated("1\n2\n3\n4\n5\n6\n7\n8\n9\n", dir.path());
  ASSERT_EQ(run.status, ExitStatus::exited_with(0));
  EXPECT_TRUE(run.output.ends_with("PRESS A KEY TO CONTINUE\r\n"));
  EXPECT_EQ(file_bytes("E.TXT").size(), 99u);
}

TEST(RedirectedRun, CtrlCBreaksAfterTheTypedText) {
  ScopedTempDir dir;
  const tests::RedirectedRun run = run_simulated("1\n23\x03", dir.path());
  ASSERT_EQ(run.status, ExitStatus::exited_with(0));
  EXPECT_EQ(run.output, "Input 3x3 matrix row by row\r\n 1,1? 1 1,2? 23*Break*");
}

TEST(RedirectedRun, RandomBytesEndTheRunCleanly) {
  ScopedTempDir dir;
  std::mt19937 random(20261223);
  std::string noise(1 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  const tests::RedirectedRun run = run_simulated(noise, dir.path(), std::chrono::seconds(120));
  ASSERT_EQ(run.status, ExitStatus::exited_with(0)) << (run.timed_out ? "(timeout)" : "");
  EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace breltomi
