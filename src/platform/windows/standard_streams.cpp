#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/windows/system_words.h"

namespace breltomi::platform {
namespace {

// Whether the standard handle was missing or closed; if it was, NUL is opened
// in its place, so that nothing the program writes or reads lands on a
// handle that means something else. The C library's descriptor is put in
// binary mode either way: bytes go through as they are, with no CR added
// before LF and no stop at Ctrl+Z.
bool claim(DWORD which, int descriptor, DWORD access) {
  HANDLE handle = ::GetStdHandle(which);
  bool closed = handle == nullptr || handle == INVALID_HANDLE_VALUE;
  if (!closed) {
    ::SetLastError(NO_ERROR);
    closed = ::GetFileType(handle) == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR;
  }
  if (closed) {
    HANDLE nul = ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (nul != INVALID_HANDLE_VALUE) ::SetStdHandle(which, nul);
  }
  ::_setmode(descriptor, _O_BINARY);
  return closed;
}

}  // namespace

StandardStreams claim_standard_streams() noexcept {
  StandardStreams found;
  found.input_closed = claim(STD_INPUT_HANDLE, 0, GENERIC_READ);
  found.output_closed = claim(STD_OUTPUT_HANDLE, 1, GENERIC_WRITE);
  found.errors_closed = claim(STD_ERROR_HANDLE, 2, GENERIC_WRITE);
  return found;
}

std::optional<OutputFailure> write_standard_output(std::string_view bytes, bool output_closed) {
  if (output_closed) return OutputFailure{system_words(ERROR_INVALID_HANDLE)};
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    // No space, a closed pipe: the output is gone.
    if (!::WriteFile(output, bytes.data(), chunk, &written, nullptr)) {
      return OutputFailure{system_words(::GetLastError())};
    }
    if (written == 0) return OutputFailure{system_words(ERROR_HANDLE_DISK_FULL)};
    bytes.remove_prefix(written);
  }
  return std::nullopt;
}

// A console's line ends with CR LF; a redirected one with LF, as on Linux.
void write_standard_error_line(std::string_view line) {
  HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  std::string text(line);
  text += ::GetConsoleMode(errors, &mode) ? "\r\n" : "\n";
  DWORD written = 0;
  ::WriteFile(errors, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace breltomi::platform
