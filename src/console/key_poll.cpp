#include "console/key_poll.h"

#include "console/console.h"
#include "console/program_end.h"

namespace breltomi::console {

// Placeholder: waits for one byte.
std::string poll_key() {
  Console& c = console();
  c.screen.flush();
  auto r = c.terminal.read_byte(-1);
  if (r.status == platform::ReadStatus::end) end_program();
  return std::string(1, static_cast<char>(r.byte));
}

}  // namespace breltomi::console

namespace breltomi::console {

void wait_for_key(int) {}

}  // namespace breltomi::console
