#include "console/key_poll.h"

#include "console/console.h"
#include "console/key_reader.h"
#include "console/run_end.h"
#include "text/key_decoder.h"

namespace breltomi::console {

using platform::ReadStatus;

bool scan_code_gives_text(int s) {
  return s == 0x03 || s == 0x0F || (s >= 0x10 && s <= 0x19) || (s >= 0x1E && s <= 0x26) ||
         (s >= 0x2C && s <= 0x32) || (s >= 0x3B && s <= 0x44) || (s >= 0x47 && s <= 0x49) ||
         s == 0x4B || s == 0x4D || (s >= 0x4F && s <= 0x8C);
}

namespace {

// The text a key gives the poll: its character code, or 0 and the scan code of
// a key of the list, or nothing.
std::string key_text(const text::Key& key) {
  if (key.character != 0) return std::string(1, static_cast<char>(key.character));
  if (key.scan != 0 && scan_code_gives_text(key.scan)) {
    return std::string{'\0', static_cast<char>(key.scan)};
  }
  return {};
}

}  // namespace

std::string poll_key(Console& console) {
  console.screen.flush();
  if (!console.terminal.input_is_console()) {
    const platform::ReadResult r = console.screen.read_byte();
    if (r.status != ReadStatus::byte) end_program();
    return std::string(1, static_cast<char>(r.byte));
  }
  // Only looks for a key; the rest of an escape sequence is waited for briefly.
  const KeyResult r = console.screen.read_key(0);
  if (r.status == KeyStatus::timeout) return {};
  if (r.status == KeyStatus::end) end_program();
  return key_text(r.key);
}

void wait_for_key(Console& console, int timeout_ms) {
  // A redirected input is read waiting; nothing to sleep for here.
  if (console.terminal.input_is_console()) console.terminal.wait_readable(timeout_ms);
}

}  // namespace breltomi::console
