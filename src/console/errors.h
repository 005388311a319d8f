#pragma once
// Run-time errors: the codes and their messages, why a run ends (RunEnd),
// and fatal_error, the one way a run ends on a fault. The reports themselves
// are made by the end of the run (run_end.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/source_location.h"

namespace breltomi::console {

// A 16-bit code: 1-255 are the numbered run-time errors; the codes above them
// are the internal, start-up and break reports, which have no number. Numbers
// without a name here still have their message (error_message).
enum class ErrorCode : std::uint16_t {
  illegal_function_call = 5,
  overflow = 6,
  out_of_memory = 7,
  division_by_zero = 11,
  type_mismatch = 13,
  device_fault = 25,
  bad_file_name_or_number = 52,
  bad_file_mode = 54,
  file_already_open = 55,
  device_io_error = 57,
  disk_full = 61,
  input_past_end_of_file = 62,
  too_many_files = 67,
  device_unavailable = 68,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  path_file_access_error = 75,
  path_not_found = 76,

  // Internal errors: a message of their own and no number.
  string_space_corrupt = 0x100,
  out_of_stack_space,
  // Start-up errors: reported without a location.
  requires_dos_2_10,
  runtime_initialization,
  startup_out_of_memory,
  memory_arena,
  far_heap_corrupt,
  // Ctrl+C during an entry.
  user_break,
};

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
