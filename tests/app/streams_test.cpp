// The program on standard streams as users hand them over: closed, endless,
// full, huge, past the file-size limit; and E.TXT on disk while the run waits
// for its last key.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/program_run.h"
#include "support/sandbox.h"
#include "support/simulated_program.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

const std::string nine_entries = "1\n2\n3\n4\n5\n6\n7\n8\n9\n";
const std::string address = "[0-9A-F]{4}:[0-9A-F]{4}";
const std::string first_prompt = "Input 3x3 matrix row by row\r\n 1,1? ";
const std::string first_prompt_pattern = "Input 3x3 matrix row by row\r\n 1,1\\? ";

struct StreamCase {
  const char* name;
  std::function<void(ChildOptions&)> streams;  // what the run is given
  std::string input;                           // for a piped standard input
  ExitStatus status;
  std::string output;  // a regular expression for a collected standard output
  std::string errors;
  bool e_txt;  // whether E.TXT is there after the run
};

void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

class Streams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Streams, EndAsTheyMust) {
  const StreamCase& c = GetParam();
  ScopedTempDir dir;
  ChildOptions options;
  options.directory = dir.path();
  c.streams(options);
  const RedirectedRun run = run_to_end({program_path()}, c.input, options, 60s);
  EXPECT_EQ(run.status, c.status) << run.errors;
  EXPECT_TRUE(std::regex_match(run.output, std::regex(c.output))) << run.output;
  EXPECT_EQ(run.errors, c.errors);
  EXPECT_EQ(std::filesystem::exists("E.TXT"), c.e_txt);
}

const std::string input_ends =
    "\r\nInput past end of file in module BRELTOMI at address " + address + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Streams,
    ::testing::Values(
        // A closed standard input reads as empty, as /dev/null does.
        StreamCase{"ClosedInput", [](ChildOptions& o) { o.input = Stream::closed(); }, "",
                   ExitStatus::exited_with(0), first_prompt_pattern + input_ends, "", false},
        StreamCase{"EmptyInput", [](ChildOptions& o) { o.input = Stream::file("/dev/null"); }, "",
                   ExitStatus::exited_with(0), first_prompt_pattern + input_ends, "", false},
        // Output that fails ends the run at the first write with a line on
        // standard error and status 1; E.TXT is not reached.
        StreamCase{"OutputOnAFullDevice",
                   [](ChildOptions& o) { o.output = Stream::file("/dev/full"); },
                   nine_entries + "k", ExitStatus::exited_with(1), "",
                   "breltomi: standard output: No space left on device\n", false},
        StreamCase{"ClosedOutput", [](ChildOptions& o) { o.output = Stream::closed(); },
                   nine_entries + "k", ExitStatus::exited_with(1), "",
                   "breltomi: standard output: Bad file descriptor\n", false},
        // A closed standard error changes nothing while nothing goes there.
        StreamCase{"ClosedErrors", [](ChildOptions& o) { o.errors = Stream::closed(); },
                   nine_entries + "k", ExitStatus::exited_with(0),
                   "Input 3x3 matrix row by row\r\n[^]*PRESS A KEY TO CONTINUE\r\n", "", true}),
    [](const ::testing::TestParamInfo<StreamCase>& param_info) {
      return std::string(param_info.param.name);
    });

// A file-size limit is met as a full disk, never by a signal. Standard output
// past it ends the run as on /dev/full, with what fitted written.
TEST(FileSizeLimit, StandardOutputPastItEndsTheRunAsOnAFullDisk) {
  ScopedTempDir dir;
  ChildOptions options;
  options.output = Stream::file(dir.path() + "/screen");
  const RedirectedRun run =
      run_to_end({"prlimit", "--fsize=1024", "--", program_path()}, nine_entries + "k", options);
  EXPECT_EQ(run.status, ExitStatus::exited_with(1)) << run.errors;
  EXPECT_EQ(run.errors, "breltomi: standard output: No space left on device\n");
  const std::string screen = file_bytes("screen");
  EXPECT_EQ(screen.size(), 1024u);
  EXPECT_EQ(screen.substr(0, first_prompt.size()), first_prompt);
}

// E.TXT past it is reported as "Disk full" and left as a full file system
// leaves it: created, and empty.
TEST(FileSizeLimit, ETxtPastItIsADiskFull) {
  if (runtime_needs_half_a_mib_of_file) GTEST_SKIP() << "the sanitizer's runtime needs more";
  ScopedTempDir dir;
  const RedirectedRun run =
      run_to_end({"prlimit", "--fsize=0", "--", program_path()}, nine_entries + "k");
  EXPECT_EQ(run.status, ExitStatus::exited_with(0)) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(std::regex_match(
      run.output,
      std::regex(first_prompt_pattern + "[^]*\r\nDisk full in module BRELTOMI at address " +
                 address + "\r\n")))
      << run.output;
  ASSERT_TRUE(std::filesystem::exists("E.TXT"));
  EXPECT_EQ(file_bytes("E.TXT"), "");
}

// Every bad line is answered and the bytes stay exactly those of the dialogue,
// however many lines come (memory and time: bench/streams_bench).
TEST(StreamsAtLength, AMillionBadLinesEachGetTheirAnswer) {
  ScopedTempDir dir;
  constexpr int lines = 1'000'000;
  std::string input;
  input.reserve(2 * lines);
  for (int i = 0; i < lines; ++i) input += "x\n";
  write_file("bad_lines", input);
  ChildOptions options;
  options.input = Stream::file(dir.path() + "/bad_lines");
  const RedirectedRun run = run_to_end({program_path()}, {}, options, 120s);
  EXPECT_EQ(run.status, ExitStatus::exited_with(0));

  const std::string answer = " 1,1? x\r\nRedo from start\r\n";
  const std::string head = "Input 3x3 matrix row by row\r\n";
  ASSERT_GE(run.output.size(), head.size() + lines * answer.size()) << run.output.size();
  EXPECT_EQ(run.output.substr(0, head.size()), head);
  std::size_t at = head.size();
  int answered = 0;
  while (answered < lines && run.output.compare(at, answer.size(), answer) == 0) {
    at += answer.size();
    ++answered;
  }
  EXPECT_EQ(answered, lines) << "line " << answered << " reads: " << run.output.substr(at, 80);
  EXPECT_TRUE(std::regex_match(run.output.substr(at), std::regex(" 1,1\\? " + input_ends)))
      << run.output.substr(at);
}

// Standard input without end: the first prompt is out at once all the same.
TEST(StreamsAtLength, AnEndlessInputStillShowsThePromptAtOnce) {
  ScopedTempDir dir;
  ChildOptions options;
  options.directory = dir.path();
  options.input = Stream::file("/dev/zero");
  options.output = Stream::pipe();
  ChildProcess program({program_path()}, options);
  std::string output;
  const auto started = std::chrono::steady_clock::now();
  while (output.find(first_prompt) == std::string::npos &&
         std::chrono::steady_clock::now() - started < 10s) {
    char buffer[256];
    const ssize_t n = ::read(program.output_fd(), buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(output, first_prompt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_TRUE(program.running());
}

// While the run waits for its last key, E.TXT is whole on disk: a run ended
// there from outside leaves it so (on the program's wiring with a simulated
// tick, simulated_program.h).
TEST(ETxt, IsWholeOnDiskDuringTheKeyWait) {
  ScopedTempDir dir;
  ChildOptions options;
  options.directory = dir.path();
  options.input = Stream::pipe();
  options.output = Stream::file(dir.path() + "/screen");
  ChildProcess program(simulated_program(), options);
  ASSERT_TRUE(program.send(nine_entries));
  // The chart is sent before the key wait reads.
  const auto started = std::chrono::steady_clock::now();
  while (file_bytes("screen").find("PRESS A KEY TO CONTINUE") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now() - started, 60s) << file_bytes("screen");
    ASSERT_TRUE(program.running()) << file_bytes("screen");
    std::this_thread::sleep_for(20ms);
  }
  const std::string rows =
      " 1             2             3 \r\n"
      " 4             5             6 \r\n"
      " 7             8             9 \r\n";
  EXPECT_EQ(file_bytes("E.TXT"), rows);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(10s), ExitStatus::killed_by(SIGTERM));
  EXPECT_EQ(file_bytes("E.TXT"), rows);
}

}  // namespace
}  // namespace breltomi::tests
