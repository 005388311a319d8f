/*
 * Turns error codes and source places into report text, and ends a run by throwing. Messages come
 * from one table searched by code; addresses are computed from the file name and line number. The
 * two throwing functions print nothing: the RunEnd they throw carries the cause, from which the
 * report is made once the stack has unwound.
 */
#include "console/errors.h"

#include <array>
#include <cstdio>

namespace breltomi::console {
namespace {

constexpr std::string_view unprintable = "Unprintable error";

// The text views a string literal, so a view handed out by error_message stays valid for the whole
// run.
struct Message {
  ErrorCode code;
  std::string_view text;
};

// Lets a row use a number that has no enumerator; the cast is well defined because ErrorCode has a
// fixed 16-bit underlying type.
constexpr ErrorCode numbered(int n) {
  return static_cast<ErrorCode>(n);
}

// Every message the run-time knows, numbered ones first. Numbers missing here
// report as "Unprintable error".
constexpr std::array<Message, 51> messages{{
    {numbered(2), "Syntax error"},
    {numbered(3), "RETURN without GOSUB"},
    {numbered(4), "Out of DATA"},
    {ErrorCode::illegal_function_call, "Illegal function call"},
    {ErrorCode::overflow, "Overflow"},
    {ErrorCode::out_of_memory, "Out of memory"},
    {numbered(9), "Subscript out of range"},
    {numbered(10), "Duplicate definition"},
    {ErrorCode::division_by_zero, "Division by zero"},
    {ErrorCode::type_mismatch, "Type mismatch"},
    {numbered(14), "Out of string space"},
    {numbered(16), "String formula too complex"},
    {numbered(19), "No RESUME"},
    {numbered(20), "RESUME without error"},
    {numbered(24), "Device timeout"},
    {ErrorCode::device_fault, "Device fault"},
    {numbered(27), "Out of paper"},
    {numbered(39), "CASE ELSE expected"},
    {numbered(40), "Variable required"},
    {numbered(50), "FIELD overflow"},
    {numbered(51), "Internal error"},
    {ErrorCode::bad_file_name_or_number, "Bad file name or number"},
    {numbered(53), "File not found"},
    {ErrorCode::bad_file_mode, "Bad file mode"},
    {ErrorCode::file_already_open, "File already open"},
    {numbered(56), "FIELD statement active"},
    {ErrorCode::device_io_error, "Device I/O error"},
    {numbered(58), "File already exists"},
    {numbered(59), "Bad record length"},
    {ErrorCode::disk_full, "Disk full"},
    {ErrorCode::input_past_end_of_file, "Input past end of file"},
    {numbered(63), "Bad record number"},
    {numbered(64), "Bad file name"},
    {ErrorCode::too_many_files, "Too many files"},
    {ErrorCode::device_unavailable, "Device unavailable"},
    {numbered(69), "Communication-buffer overflow"},
    {ErrorCode::permission_denied, "Permission denied"},
    {ErrorCode::disk_not_ready, "Disk not ready"},
    {ErrorCode::disk_media_error, "Disk-media error"},
    {numbered(73), "Advanced feature unavailable"},
    {numbered(74), "Rename across disks"},
    {ErrorCode::path_file_access_error, "Path/File access error"},
    {ErrorCode::path_not_found, "Path not found"},
    {ErrorCode::string_space_corrupt, "String space corrupt"},
    {ErrorCode::out_of_stack_space, "Out of stack space"},
    {ErrorCode::requires_dos_2_10, "Requires DOS 2.10 or later"},
    {ErrorCode::runtime_initialization, "Error during run-time initialization"},
    {ErrorCode::startup_out_of_memory, "Out of memory"},
    {ErrorCode::memory_arena, "DOS memory-arena error"},
    {ErrorCode::far_heap_corrupt, "Far heap corrupt"},
    {ErrorCode::user_break, "*Break*"},
}};

// 16-bit FNV-1a of the file's base name, so that the address does not depend
// on where the source tree lies.
std::uint16_t file_hash(std::string_view path) {
  // Only the part after the last slash is hashed, so files of the same name in different
  // directories share a segment.
  const auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t h = 2166136261u;
  for (char c : path) {
    // Without the cast, a byte above 0x7F would be sign-extended where char is signed, and the
    // hash would differ between platforms.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  // Folds both halves together so that all 32 bits count: 0x12345678 gives 0x1234 ^ 0x5678 =
  // 0x444C.
  return static_cast<std::uint16_t>((h >> 16) ^ (h & 0xFFFF));
}

}  // namespace

bool is_startup_error(ErrorCode code) {
  // Relies on the enumerators' order: the range runs from 0x102 to 0x106, leaving out
  // out_of_stack_space (0x101) and user_break (0x107).
  return code >= ErrorCode::requires_dos_2_10 && code <= ErrorCode::far_heap_corrupt;
}

std::string_view error_message(ErrorCode code) {
  for (const Message& m : messages) {
    if (m.code == code) return m.text;
  }
  return unprintable;
}

// The segment is a hash of the source file's name, the offset its line: each
// place that can fail keeps its address from run to run and build to build.
std::string error_address(const SourceLocation& where) {
  // Four digits, a colon, four digits and the terminating null fill the ten bytes exactly.
  std::array<char, 10> text{};
  std::snprintf(text.data(), text.size(), "%04X:%04X", unsigned{file_hash(where.file_name())},
                static_cast<unsigned>(where.line() & 0xFFFF));
  return std::string(text.data(), 9);
}

void fatal_error(ErrorCode code, SourceLocation where) {
  throw RunEnd::fault(code, where);
}

// The thrown RunEnd keeps its default code, overflow, so the cause has to be checked before the
// code is used.
void startup_fault(StartupFault fault) {
  throw RunEnd::at_start(fault);
}

}  // namespace breltomi::console
