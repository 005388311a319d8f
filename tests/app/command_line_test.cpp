// The binary's answers to --help and --version, and that any other argument
// leaves the run as it is.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/program_run.h"
#include "support/sandbox.h"

namespace breltomi {
namespace {

// Runs the binary with `arguments` (shell words) and `redirections`, in the
// current directory, and collects its standard output.
tests::RedirectedRun run_with(const std::string& arguments,
                              const std::string& redirections = "</dev/null") {
  const std::string command = "'" + tests::program_path() + "' " + arguments + " " + redirections;
  return tests::run_to_end({"/bin/sh", "-c", command}, {});
}

TEST(CommandLine, HelpAndVersionAnswerWithoutRunning) {
  struct Case {
    const char* arguments;
    const char* expected;  // a regular expression for the whole output
  };
  const Case cases[] = {
      {"--help", "Usage: breltomi \\[--help \\| --version\\]\n[^]*man breltomi[^]*\n"},
      {"--version", "breltomi [0-9]+\\.[0-9]+\\.[0-9]+\n"},
      {"--version --help", "breltomi [0-9]+\\.[0-9]+\\.[0-9]+\n"},
      {"extra --help", "Usage: [^]*"},
  };
  for (const Case& c : cases) {
    tests::ScopedTempDir dir;
    const tests::RedirectedRun finished = run_with(c.arguments);
    EXPECT_EQ(finished.status, tests::ExitStatus::exited_with(0)) << c.arguments;
    EXPECT_TRUE(std::regex_match(finished.output, std::regex(c.expected))) << c.arguments << "\n"
                                                                           << finished.output;
    // Nothing of the run: no screen text, no E.TXT.
    EXPECT_EQ(finished.output.find("Input 3x3"), std::string::npos) << c.arguments;
    EXPECT_FALSE(std::filesystem::exists("E.TXT")) << c.arguments;
  }
}

// An answer that cannot be written fails as a run's lost output does: status
// 1 and one line on standard error.
TEST(CommandLine, HelpThatCannotBeWrittenFails) {
  struct Case {
    const char* redirections;
    const char* errors;
  };
  const Case cases[] = {
      {"</dev/null >/dev/full", "breltomi: standard output: No space left on device\n"},
      {"</dev/null >&-", "breltomi: standard output: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    const tests::RedirectedRun finished = run_with("--help", c.redirections);
    EXPECT_EQ(finished.status, tests::ExitStatus::exited_with(1)) << c.redirections;
    EXPECT_EQ(finished.errors, c.errors) << c.redirections;
  }
  // Past the file-size limit, as on a full disk.
  if (tests::runtime_needs_half_a_mib_of_file) return;
  tests::ScopedTempDir dir;
  const tests::RedirectedRun limited = tests::run_to_end(
      {"/bin/sh", "-c", "prlimit --fsize=0 -- '" + tests::program_path() + "' --help >help"}, {});
  EXPECT_EQ(limited.status, tests::ExitStatus::exited_with(1));
  EXPECT_EQ(limited.errors, "breltomi: standard output: No space left on device\n");
}

TEST(CommandLine, OtherArgumentsAreIgnored) {
  tests::ScopedTempDir dir;
  const tests::RedirectedRun plain = run_with("");
  const tests::RedirectedRun with_arguments = run_with("-h matrix.txt --");
  EXPECT_EQ(with_arguments.status, tests::ExitStatus::exited_with(0));
  EXPECT_EQ(with_arguments.output, plain.output);
  EXPECT_NE(plain.output.find("Input 3x3 matrix row by row"), std::string::npos) << plain.output;
}

}  // namespace
}  // namespace breltomi
