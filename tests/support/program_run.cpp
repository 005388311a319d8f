/*
 * Starts the binary named by an environment variable and leaves its run to run_to_end().
 */
#include "support/program_run.h"

#include <cstdlib>
#include <stdexcept>

namespace breltomi::tests {

std::string program_path() {
  const char* path = std::getenv("BRELTOMI_EXE");
  if (path == nullptr || *path == '\0') throw std::runtime_error("BRELTOMI_EXE is not set");
  return path;
}

RedirectedRun run_redirected(const std::string& input, const std::string& directory,
                             std::chrono::milliseconds timeout, const Environment& environment) {
  // The three streams stay Stream::null(), which run_to_end() replaces with pipes for the input
  // and the collected output.
  ChildOptions options;
  options.environment = environment;
  options.directory = directory;
  return run_to_end({program_path()}, input, options, timeout);
}

}  // namespace breltomi::tests
