#pragma once
// Run-time errors: the codes, their messages, and fatal_error, the one way a
// run ends on a fault.

#include <cstdint>
#include <string>
#include <string_view>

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

// Prints the report of `code`, ends the run in order (channels written out and
// closed, music stopped, the closing wait on a console) and throws ProgramEnd.
// `where` names the place that called the failing operation; every such place
// gets its own address in the report. Start-up errors print only their message
// and end at once; the break prints "*Break*" where the cursor is.
[[noreturn]] void fatal_error(ErrorCode code, SourceLocation where = SourceLocation::current());

// Faults of the run-time environment, found before the error handling above is
// ready: reported as "run-time error R600n" with exit status 255.
enum class StartupFault {
  stack_overflow,             // R6000
  floating_point_not_loaded,  // R6002
  integer_divide_by_zero,     // R6003
};

// Writes the fault's lines straight to the terminal and throws ProgramEnd{255}
// without closing anything or waiting for a key.
[[noreturn]] void startup_fault(StartupFault fault);

}  // namespace breltomi::console
