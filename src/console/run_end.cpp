#include "console/run_end.h"

#include <chrono>
#include <exception>
#include <string>
#include <string_view>

#include "console/channels.h"
#include "console/console.h"

namespace breltomi::console {
namespace {

constexpr std::string_view module_name = "BRELTOMI";

// The report of a fault: a blank line, the message and where it happened; a
// start-up error without the location; the break only "*Break*", where the
// cursor is.
void write_report(Screen& screen, ErrorCode code, const SourceLocation& where) {
  if (code == ErrorCode::user_break) {
    screen.put(error_message(code));
    return;
  }
  screen.end_of_line();
  screen.put(error_message(code));
  if (!is_startup_error(code)) {
    screen.put(" in ");
    screen.put("module ");
    screen.put(module_name);
    screen.put(" at address ");
    screen.put(error_address(where));
  }
  screen.end_of_line();
}

void write_startup_fault(Screen& screen, StartupFault fault) {
  std::string_view number = "R6000";
  std::string_view text = "- stack overflow";
  switch (fault) {
    case StartupFault::stack_overflow:
      break;
    case StartupFault::floating_point_not_loaded:
      number = "R6002";
      text = "- floating point not loaded";
      break;
    case StartupFault::integer_divide_by_zero:
      number = "R6003";
      text = "- integer divide by 0";
      break;
  }
  screen.end_of_line();
  screen.put("run-time error ");
  screen.put(number);
  screen.end_of_line();
  screen.put(text);
  screen.end_of_line();
}

// The pause before the closing wait: a fixed count of empty rounds (a
// noticeable moment on the machines the program was made for, microseconds on
// today's), then a quarter second on the console's clock so that the pause is
// one a user notices and a key pressed as the report appears is discarded.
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

  bool reported() const { return reported_; }
  bool output_lost() const { return lost_; }

  // Runs one step. A fault it meets is reported when nothing has been yet,
  // and after a report ends only this step; so does a library failure. A
  // lost standard output ends the step, and nothing more is shown.
  template <class Step>
  void step(Step&& run_step) {
    try {
      run_step();
    } catch (const RunEnd& end) {
      take(end);
    } catch (const std::exception&) {
    }
  }

  // What a step, or the run itself, ended with.
  void take(const RunEnd& end) {
    if (end.cause == RunEnd::Cause::output_lost) {
      if (!lost_) reason_ = end.reason;
      lost_ = true;
    } else if (end.cause == RunEnd::Cause::fault && !reported_ && !lost_) {
      reported_ = true;
      step([&] {
        write_report(console_.screen, end.code, end.where);
        console_.screen.flush();
      });
    }
  }

  // The exit status: `status`, or 1 with one line on standard error when the
  // output was lost.
  int status(int status) const {
    if (!lost_) return status;
    console_.terminal.write_error_line("breltomi: standard output: " + reason_);
    return 1;
  }

 private:
  Console& console_;
  bool reported_ = false;
  bool lost_ = false;
  std::string reason_;
};

}  // namespace

void end_program() {
  throw RunEnd::normal();
}

int end_run(Console& console, StoppableMusic* music, const RunEnd& end) {
  Screen& screen = console.screen;
  Ending ending(console);
  if (end.cause == RunEnd::Cause::startup_fault) {
    ending.step([&] {
      write_startup_fault(screen, end.startup);
      screen.flush();
    });
    return ending.status(255);
  }
  if (end.cause == RunEnd::Cause::fault && is_startup_error(end.code)) {
    ending.step([&] {
      write_report(screen, end.code, end.where);
      screen.flush();
    });
    return ending.status(0);
  }

  ending.take(end);
  // After a report or a lost output E.TXT is written out as far as it got,
  // silently; at a normal end a failure to close it is a fault of its own.
  ending.step([&] {
    if (ending.reported() || ending.output_lost()) {
      close_all_output_files(console);
    } else {
      close_output_file(console, 2);
    }
  });
  ending.step([&] {
    if (music != nullptr) music->stop();
  });
  const platform::Terminal& terminal = console.terminal;
  // Only for someone at a terminal, a dumb one too; not for a redirection.
  if (ending.reported() && !ending.output_lost() && terminal.input_is_console() &&
      terminal.output_is_terminal()) {
    ending.step([&] { closing_wait(console); });
  }
  ending.step([&] { screen.flush(); });
  return ending.status(0);
}

}  // namespace breltomi::console
