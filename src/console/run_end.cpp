#include "console/run_end.h"

#include <chrono>
#include <exception>

#include "console/console.h"
#include "console/output_file.h"

namespace breltomi::console {
namespace {

// The pause before the closing wait: a fixed count of empty rounds, which
// took a noticeable moment on the machines the program was made for and takes
// microseconds now, then a quarter second on the console's clock so that the
// pause is still one a user notices and a key pressed as the report appears
// is discarded.
void pause_before_wait(platform::Clock& clock) {
  volatile int rounds = 0;
  for (int outer = 0; outer < 200; ++outer) {
    for (int inner = 0; inner < 1000; ++inner) rounds = rounds + 1;
  }
  clock.sleep_for(std::chrono::milliseconds(250));
}

// "Hit any key to return to system", the pause, and one key taken whole (a
// key sent as an escape sequence leaves none of its bytes for the shell).
void closing_wait(Console& console) {
  Screen& screen = console.screen;
  screen.end_of_line();
  screen.put("Hit any key to return to system");
  screen.flush();
  pause_before_wait(console.clock);
  screen.discard_typed_ahead();
  screen.read_key(-1);
  screen.end_of_line();
}

// The steps of one end, with the rule of what may fail in them.
class Ending {
 public:
  explicit Ending(Console& console) : console_(console) {}

  void report(const RunEnd& fault) {
    write_report(console_.screen, fault.code, fault.where);
    console_.screen.flush();
    reported_ = true;
  }
  bool reported() const { return reported_; }

  // Runs one step. A fault it meets is reported when nothing has been yet,
  // and after a report ends only this step; so does a library failure.
  template <class Step>
  void step(Step&& run_step) {
    try {
      run_step();
    } catch (const RunEnd& end) {
      if (!reported_ && end.cause == RunEnd::Cause::fault) report(end);
    } catch (const std::exception&) {
    }
  }

 private:
  Console& console_;
  bool reported_ = false;
};

}  // namespace

void end_program() {
  throw RunEnd::normal();
}

int end_run(Console& console, StoppableMusic* music, const RunEnd& end) {
  Screen& screen = console.screen;
  if (end.cause == RunEnd::Cause::startup_fault) {
    write_startup_fault(screen, end.startup);
    screen.flush();
    return 255;
  }
  if (end.cause == RunEnd::Cause::fault && is_startup_error(end.code)) {
    write_report(screen, end.code, end.where);
    screen.flush();
    return 0;
  }

  Ending ending(console);
  if (end.cause == RunEnd::Cause::fault) ending.report(end);
  ending.step([&] {
    if (ending.reported()) {
      close_all_output_files(console);
    } else {
      close_output_file(console, 2);
    }
  });
  ending.step([&] {
    if (music != nullptr) music->stop();
  });
  const platform::Terminal& terminal = console.terminal;
  if (ending.reported() && terminal.input_is_console() && terminal.output_is_console()) {
    ending.step([&] { closing_wait(console); });
  }
  screen.flush();
  return 0;
}

}  // namespace breltomi::console
