#include <span>

#include "app/command_line.h"
#include "app/main.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  // Before anything opens a descriptor of its own.
  const breltomi::platform::StandardStreams streams = breltomi::platform::claim_standard_streams();
  const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
  if (auto answer = breltomi::app::command_line_answer(arguments)) {
    // An answer that cannot be written (a full disk, a closed descriptor)
    // fails as a run's lost output does.
    if (auto failure = breltomi::platform::write_standard_output(*answer, streams.output_closed)) {
      breltomi::platform::write_standard_error_line("breltomi: standard output: " +
                                                    failure->reason);
      return 1;
    }
    return 0;
  }
  return breltomi::app::main_entry(streams);
}
