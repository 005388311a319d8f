#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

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

}  // namespace breltomi::platform
