// The E.TXT faults of the Windows program under Wine, each beside the Linux
// build in the same plight: both must print the same bytes, end the same
// way and leave the same file. A fault Linux has no such case of (a file
// another program holds locked) is set beside the Linux case that gives the
// same error. Two plights Wine cannot show: as root it writes a read-only
// file, as Linux does, and it reports a read-only medium as access denied
// where Windows reports it write-protected.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/program_run.h"
#include "support/sandbox.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

// A matrix whose run gets as far as writing E.TXT.
const std::string keys = "2\n1\n0\n1\n3\n1\n0\n1\n4\nk";

// How a run went, for comparison.
struct Outcome {
  std::string output;
  std::string errors;
  ExitStatus status;
  std::string file;  // E.TXT afterwards, empty when it is no file
};

Outcome run_in(const std::vector<std::string>& argv, const std::string& directory) {
  ChildOptions options;
  options.directory = directory;
  const RedirectedRun run = run_to_end(argv, keys, options, 90s);
  std::error_code ignored;
  const bool regular = std::filesystem::is_regular_file(directory + "/E.TXT", ignored);
  return {run.output, run.errors, run.status, regular ? file_bytes(directory + "/E.TXT") : ""};
}

// Fills the mounted file system to its last byte.
void fill(const std::string& name) {
  std::ofstream filler(name, std::ios::binary);
  const std::string block(512, 'f');
  while (filler.write(block.data(), block.size())) {
  }
  filler.clear();
  for (int i = 0; i < 512 && filler.put('f'); ++i) {
  }
}

struct Case {
  const char* name;
  // Sets the plight up in the current directory; false when the system
  // does not permit it here.
  std::function<bool(ScopedTempDir&)> windows_setup;
  std::function<bool(ScopedTempDir&)> linux_setup;
  // The Windows program runs while another Windows program holds E.TXT.
  bool held = false;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

bool directory_named_e_txt(ScopedTempDir&) {
  return std::filesystem::create_directory("E.TXT");
}

bool full_medium(ScopedTempDir& dir) {
  if (!dir.mount_tmpfs("size=16k")) return false;
  fill("FILLER");
  return true;
}

bool read_only_medium(ScopedTempDir& dir) {
  if (!dir.mount_tmpfs("size=64k")) return false;
  write_file("E.TXT", "old\r\n");
  return dir.remount_read_only();
}

bool old_file(ScopedTempDir&) {
  write_file("E.TXT", "old\r\n");
  return true;
}

class FileFault : public ::testing::TestWithParam<Case> {};

TEST_P(FileFault, TheWindowsProgramEndsAsTheLinuxBuildDoes) {
  const Case& c = GetParam();
  const std::string linux_program = BRELTOMI_LINUX_EXE;
  // Each plight in a fresh directory, made while it is the current one.
  ScopedTempDir windows_dir;
  if (!c.windows_setup(windows_dir)) GTEST_SKIP() << "the plight cannot be made here";
  ScopedTempDir linux_dir;
  if (!c.linux_setup(linux_dir)) GTEST_SKIP() << "the plight cannot be made here";
  std::filesystem::current_path("/");

  std::future<Outcome> reference =
      std::async(std::launch::async, [&] { return run_in({linux_program}, linux_dir.path()); });

  std::unique_ptr<ChildProcess> holder;
  if (c.held) {
    const std::string hold = std::string(BRELTOMI_WINDOWS_TOOLS) + "/hold_file.exe";
    ChildOptions options;
    options.directory = windows_dir.path();
    options.input = Stream::pipe();
    options.output = Stream::pipe();
    holder = std::make_unique<ChildProcess>(std::vector<std::string>{BRELTOMI_WINE, hold, "E.TXT"},
                                            options);
    char answer[8] = {};
    ASSERT_GT(::read(holder->output_fd(), answer, sizeof answer), 0) << "the file is not held";
  }
  const Outcome got = run_in({program_path()}, windows_dir.path());
  holder.reset();
  const Outcome expected = reference.get();

  ASSERT_NE(expected.output.find("PRESS A KEY TO CONTINUE"), std::string::npos) << expected.output;
  EXPECT_EQ(got.status, expected.status);
  EXPECT_EQ(got.output, expected.output);
  EXPECT_EQ(got.errors, expected.errors);
  EXPECT_EQ(got.file, expected.file);
}

INSTANTIATE_TEST_SUITE_P(
    ETxt, FileFault,
    ::testing::Values(Case{"DirectoryOfTheName", directory_named_e_txt, directory_named_e_txt},
                      Case{"FullMedium", full_medium, full_medium},
                      // Windows' sharing violation gives what a read-only medium gives.
                      Case{"HeldByAnotherProgram", old_file, read_only_medium, true}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace breltomi::tests
