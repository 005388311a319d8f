#include "console/key_poll.h"

#include "console/console.h"
#include "console/program_end.h"

namespace breltomi::console {

using platform::ReadStatus;

bool scan_code_gives_text(int s) {
  return s == 0x03 || s == 0x0F || (s >= 0x10 && s <= 0x19) || (s >= 0x1E && s <= 0x26) ||
         (s >= 0x2C && s <= 0x32) || (s >= 0x3B && s <= 0x44) || (s >= 0x47 && s <= 0x49) ||
         s == 0x4B || s == 0x4D || (s >= 0x4F && s <= 0x8C);
}

std::string poll_key() {
  Console& c = console();
  c.screen.flush();
  platform::Terminal& terminal = c.terminal;
  if (!terminal.input_is_console()) {
    const platform::ReadResult r = terminal.read_byte(-1);
    if (r.status != ReadStatus::byte) end_program();
    return std::string(1, static_cast<char>(r.byte));
  }
  const platform::ReadResult r = terminal.read_byte(0);
  if (r.status == ReadStatus::timeout) return {};
  if (r.status == ReadStatus::end) end_program();
  return std::string(1, static_cast<char>(r.byte));
}

void wait_for_key(int timeout_ms) {
  platform::Terminal& terminal = console().terminal;
  // A redirected input is read waiting; nothing to sleep for here.
  if (terminal.input_is_console()) terminal.wait_readable(timeout_ms);
}

void discard_typed_ahead() {
  platform::Terminal& terminal = console().terminal;
  while (terminal.read_byte(0).status == ReadStatus::byte) {
  }
}

void take_one_key() {
  platform::Terminal& terminal = console().terminal;
  terminal.read_byte(-1);
}

}  // namespace breltomi::console
