#pragma once
// Runs the program binary with standard input and output redirected, the way
// a script runs it, and collects what it wrote.

#include <chrono>
#include <string>

#include "support/child_process.h"

namespace breltomi::tests {

// The program under test: $BRELTOMI_EXE, set by the test registration.
std::string program_path();

// Runs the program in `directory` (empty: the current one) with `input` as its
// standard input (a pipe closed after the last byte). Killed after `timeout`.
RedirectedRun run_redirected(const std::string& input, const std::string& directory = {},
                             std::chrono::milliseconds timeout = std::chrono::seconds(60),
                             const Environment& environment = {});

}  // namespace breltomi::tests
