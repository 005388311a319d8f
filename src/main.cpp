#include <cstdio>
#include <span>

#include "app/command_line.h"
#include "app/main.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  // Before anything opens a descriptor of its own.
  const breltomi::platform::StandardStreams streams = breltomi::platform::claim_standard_streams();
  const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
  if (auto answer = breltomi::app::command_line_answer(arguments)) {
    // A help text that cannot be written (a full disk, a closed pipe) fails.
    const bool written = !streams.output_closed && std::fputs(answer->c_str(), stdout) >= 0 &&
                         std::fflush(stdout) == 0;
    return written ? 0 : 1;
  }
  return breltomi::app::main_entry(streams);
}
