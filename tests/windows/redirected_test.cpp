// Redirected runs of the Windows program under Wine: the kept runs byte for
// byte, and runs beside the Linux build on the same input, which must give
// the same bytes, the same file and the same end. Standard input and output
// are binary on Windows, so CR LF, Ctrl+Z and bytes above ASCII mean there
// what they mean on Linux.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <random>
#include <string>

#include "app/kept_runs.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "support/sandbox.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

class KeptRun : public ::testing::TestWithParam<const char*> {};

TEST_P(KeptRun, PrintsTheKeptScreenAndFile) {
  ScopedTempDir dir;
  const RedirectedRun run = run_redirected(kept_run(GetParam(), "keys"), dir.path());
  ASSERT_EQ(run.status, ExitStatus::exited_with(0)) << (run.timed_out ? "(timeout)" : "");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, kept_run(GetParam(), "screen"));
  EXPECT_EQ(file_bytes(dir.path() + "/E.TXT"), kept_run(GetParam(), "E.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Runs, KeptRun,
                         ::testing::Values("negative_eigenvalue", "rejected_entry", "thirds",
                                           "tidied_eigenvalues", "tridiagonal"));

struct Case {
  const char* name;
  std::string input;
  // What E.TXT holds before the run; none when empty.
  std::string old_file;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

struct Outcome {
  RedirectedRun run;
  std::string file;
};

Outcome run_in(const std::string& program, const Case& c) {
  ScopedTempDir dir;
  if (!c.old_file.empty()) write_file("E.TXT", c.old_file);
  ChildOptions options;
  options.directory = dir.path();
  Outcome outcome{run_to_end({program}, c.input, options, 150s), {}};
  std::error_code ignored;
  if (std::filesystem::is_regular_file(dir.path() + "/E.TXT", ignored)) {
    outcome.file = file_bytes(dir.path() + "/E.TXT");
  }
  return outcome;
}

class BesideLinux : public ::testing::TestWithParam<Case> {};

TEST_P(BesideLinux, TheSameBytesAsTheLinuxBuild) {
  std::future<Outcome> linux_side =
      std::async(std::launch::async, [] { return run_in(BRELTOMI_LINUX_EXE, GetParam()); });
  const Outcome got = run_in(program_path(), GetParam());
  const Outcome expected = linux_side.get();
  ASSERT_FALSE(expected.run.timed_out);
  EXPECT_FALSE(got.run.timed_out);
  EXPECT_EQ(got.run.status, expected.run.status);
  EXPECT_EQ(got.run.output, expected.run.output);
  EXPECT_EQ(got.run.errors, expected.run.errors);
  EXPECT_EQ(got.file, expected.file);
}

std::string noise() {
  std::mt19937 random(20261223);
  std::string bytes(1 << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

const std::string nine = "1\n2\n3\n4\n5\n6\n7\n8\n9\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, BesideLinux,
    ::testing::Values(Case{"CrLfLines", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nk", ""},
                      Case{"RejectedEntries", "x\n1\n2\n3,4\n3\n4\n5\n6\n7\n8\n9\nk", ""},
                      // A text stream would end at Ctrl+Z and turn CR LF into LF.
                      Case{"CtrlZAndBytesAboveAscii",
                           "1\x1a\n2\xe9\n\r\n1\n2\n3\n4\n5\n6\n7\n8\n9\n\x1a", ""},
                      Case{"EndOfInputInsideAnEntry", "1\n2\n3\n4", ""},
                      Case{"EndOfInputAtTheKeyWait", nine, ""},
                      Case{"CtrlCAfterTheTypedText", "1\n23\x03", ""},
                      Case{"LongerFileReplaced", nine + "k", std::string(5000, 'x')},
                      Case{"RandomBytes", noise(), ""}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace breltomi::tests
