#pragma once
// Run-time errors: the messages of the codes (core/error_code.h), why a run
// ends (RunEnd), and fatal_error, the one way a run ends on a fault. The
// reports themselves are made by the end of the run (run_end.h).

#include <string>
#include <string_view>
#include <utility>

#include "core/error_code.h"
#include "core/source_location.h"

namespace breltomi::console {

// The message of a code; "Unprintable error" for a code without one.
std::string_view error_message(ErrorCode code);

// The location printed after " at address ": two groups of four upper-case
// hex digits, "SSSS:OOOO", stable for each place in the source.
std::string error_address(const SourceLocation& where);

// Start-up errors are reported without a location and end the run at once.
bool is_startup_error(ErrorCode code);

// Faults of the run-time environment, found before the error handling is
// ready: reported as "run-time error R600n" with exit status 255.
enum class StartupFault {
  stack_overflow,             // R6000
  floating_point_not_loaded,  // R6002
  integer_divide_by_zero,     // R6003
};

// Why the run ends, thrown up to run_until_end (run_end.h), which ends it.
struct RunEnd {
  // output_lost: standard output took no more (a full disk, a closed
  // descriptor, EIO): nothing more can be shown.
  enum class Cause { normal, fault, startup_fault, output_lost };

  static RunEnd normal() { return RunEnd(Cause::normal); }
  static RunEnd fault(ErrorCode code, SourceLocation where) {
    RunEnd end(Cause::fault);
    end.code = code;
    end.where = where;
    return end;
  }
  static RunEnd at_start(StartupFault fault) {
    RunEnd end(Cause::startup_fault);
    end.startup = fault;
    return end;
  }
  static RunEnd output_lost(std::string reason) {
    RunEnd end(Cause::output_lost);
    end.reason = std::move(reason);
    return end;
  }

  Cause cause;
  ErrorCode code = ErrorCode::overflow;  // of a fault
  SourceLocation where = SourceLocation::current();
  StartupFault startup = StartupFault::stack_overflow;
  std::string reason;  // of a lost output, in the system's words

 private:
  explicit RunEnd(Cause c) : cause(c) {}
};

// Ends the run on a fault: throws the RunEnd that names `code` and `where`, the place that called
// the failing operation; every such place gets its own address in the report. The report and the
// rest of the end are made by the end of the run.
[[noreturn]] void fatal_error(ErrorCode code, SourceLocation where = SourceLocation::current());

// Ends the run on a start-up fault: its lines are written and the run ends
// with exit status 255, without closing anything or waiting for a key.
[[noreturn]] void startup_fault(StartupFault fault);

}  // namespace breltomi::console
