#pragma once
// Runs the program binary with standard input and output redirected, the way
// a script runs it, and collects what it wrote.

#include <chrono>
#include <string>

#include "support/child_process.h"

namespace breltomi::tests {

// The program under test: $BRELTOMI_EXE, set by the test registration.
std::string program_path();

// ThreadSanitizer's runtime writes half a MiB to a file of its own before the
// program's main: a build with it ends there under a file-size limit of 0.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool runtime_needs_half_a_mib_of_file = true;
#else
inline constexpr bool runtime_needs_half_a_mib_of_file = false;
#endif

// Runs the program in `directory` (empty: the current one) with `input` as its
// standard input (a pipe closed after the last byte). Killed after `timeout`.
RedirectedRun run_redirected(const std::string& input, const std::string& directory = {},
                             std::chrono::milliseconds timeout = std::chrono::seconds(60),
                             const Environment& environment = {});

}  // namespace breltomi::tests
