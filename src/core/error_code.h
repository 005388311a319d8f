#pragma once
// The codes of the run-time errors, below every part that can end a run on
// one: the arithmetic names its faults by them, the console reports them.

#include <cstdint>

namespace breltomi {

// A 16-bit code: 1-255 are the numbered run-time errors; the codes above them
// are the internal, start-up and break reports, which have no number. Numbers
// without a name here still have their message (console::error_message).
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

}  // namespace breltomi
