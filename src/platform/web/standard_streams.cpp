#include "platform/standard_streams.h"

#include <cstdio>

namespace breltomi::platform {

// In a page the program opens no descriptors of its own beside its terminal,
// which is the page's: there is nothing to claim.
StandardStreams claim_standard_streams() noexcept {
  return {};
}

// The C library's standard streams, which Emscripten hands to the page's
// developer console.
std::optional<OutputFailure> write_standard_output(std::string_view bytes, bool output_closed) {
  if (output_closed || std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    return OutputFailure{"the page's console took no more"};
  }
  return std::nullopt;
}

void write_standard_error_line(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace breltomi::platform
