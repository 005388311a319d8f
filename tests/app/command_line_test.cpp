// The binary's answers to --help and --version, and that any other argument
// leaves the run as it is.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "support/program_run.h"
#include "support/sandbox.h"

namespace breltomi {
namespace {

struct Finished {
  std::string output;
  int status = -1;
};

// Runs the binary with `arguments` (shell words) and `redirections`, in the
// current directory, and collects its standard output.
Finished run_with(const std::string& arguments, const std::string& redirections = "</dev/null") {
  const std::string command = "'" + tests::program_path() + "' " + arguments + " " + redirections;
  Finished finished;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return finished;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    finished.output.append(buffer, got);
  }
  const int wait_status = ::pclose(pipe);
  if (WIFEXITED(wait_status)) finished.status = WEXITSTATUS(wait_status);
  return finished;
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
    const Finished finished = run_with(c.arguments);
    EXPECT_EQ(finished.status, 0) << c.arguments;
    EXPECT_TRUE(std::regex_match(finished.output, std::regex(c.expected))) << c.arguments << "\n"
                                                                           << finished.output;
    // Nothing of the run: no screen text, no E.TXT.
    EXPECT_EQ(finished.output.find("Input 3x3"), std::string::npos) << c.arguments;
    EXPECT_FALSE(std::filesystem::exists("E.TXT")) << c.arguments;
  }
}

TEST(CommandLine, HelpThatCannotBeWrittenFails) {
  EXPECT_EQ(run_with("--help", "</dev/null >/dev/full").status, 1);
}

TEST(CommandLine, OtherArgumentsAreIgnored) {
  tests::ScopedTempDir dir;
  const Finished plain = run_with("");
  const Finished with_arguments = run_with("-h matrix.txt --");
  EXPECT_EQ(with_arguments.status, 0);
  EXPECT_EQ(with_arguments.output, plain.output);
  EXPECT_NE(plain.output.find("Input 3x3 matrix row by row"), std::string::npos) << plain.output;
}

}  // namespace
}  // namespace breltomi
