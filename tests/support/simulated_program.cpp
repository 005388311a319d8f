/*
 * Runs the whole program in a forked child on simulated services: run_simulated() hands the
 * function made here to run_to_end(). A RunHold made before the fork shares its pipe with the
 * child, whose first wait then blocks until the test writes.
 */
#include "support/simulated_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/standard_streams.h"
#include "platform/terminal.h"

namespace breltomi::tests {

app::RunServices SimulatedServices::on(platform::Terminal& terminal) {
  return {terminal, *files, clock, tick, tone};
}

RunHold::RunHold() {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  read_ = fds[0];
  write_ = fds[1];
}

RunHold::~RunHold() {
  ::close(read_);
  ::close(write_);
}

void RunHold::release() {
  // The byte stays in the pipe, so a release() that comes before wait() is not lost.
  const char go = 'g';
  while (::write(write_, &go, 1) < 0 && errno == EINTR) {
  }
}

void RunHold::wait() const {
  char go;
  while (::read(read_, &go, 1) < 0 && errno == EINTR) {
  }
}

std::function<int()> simulated_program(SimulatedOptions options) {
  // The options are copied, but `hold` stays a pointer: its RunHold must outlive the run.
  return [options] {
    const platform::StandardStreams streams = platform::claim_standard_streams();
    const std::unique_ptr<platform::Terminal> terminal = platform::system_terminal(streams);
    SimulatedServices services;
    if (options.hold != nullptr) {
      // Only the first wait may read: release() wrote one byte, and the child's own open write end
      // keeps a second read from ending.
      services.tick.at_wait = [hold = options.hold, held = false]() mutable {
        if (held) return;
        held = true;
        hold->wait();
      };
    }
    return app::main_entry(services.on(*terminal));
  };
}

RedirectedRun run_simulated(const std::string& input, const std::string& directory,
                            std::chrono::milliseconds timeout) {
  ChildOptions options;
  options.directory = directory;
  return run_to_end(simulated_program(), input, options, timeout);
}

}  // namespace breltomi::tests
