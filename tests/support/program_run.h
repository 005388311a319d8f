#pragma once
// Runs the program binary with standard input and output redirected, the way
// a script runs it, and collects what it wrote.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace breltomi::tests {

struct RedirectedRun {
  std::string output;   // every byte written to standard output
  std::string errors;   // every byte written to standard error
  bool exited = false;  // false when it was killed by a signal or the timeout
  int status = -1;      // exit status, or the signal number when !exited
  bool timed_out = false;
  // For each piece of output as it was read: when it came (from the start)
  // and how long the output was with it.
  std::vector<std::pair<std::chrono::milliseconds, std::size_t>> output_times;

  // When the byte at `offset` of the output came; -1 ms when it never did.
  std::chrono::milliseconds time_of_output_byte(std::size_t offset) const;
};

// The program under test: $BRELTOMI_EXE, set by the test registration.
std::string program_path();

// Runs the program in `directory` (empty: the current one) with `input` as its
// standard input (a pipe closed after the last byte). Killed after `timeout`.
RedirectedRun run_redirected(
    const std::string& input, const std::string& directory = {},
    std::chrono::milliseconds timeout = std::chrono::seconds(60),
    const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace breltomi::tests
