#include "console/input.h"

#include "console/console.h"
#include "console/number_parse.h"
#include "console/program_end.h"

namespace breltomi::console {

// Placeholder line entry: bytes up to CR or LF.
std::string edit_line() {
  Console& c = console();
  c.screen.flush();
  std::string line;
  for (;;) {
    auto r = c.terminal.read_byte(-1);
    if (r.status == platform::ReadStatus::end) end_program();
    if (r.byte == '\r' || r.byte == '\n') return line;
    line += static_cast<char>(r.byte);
  }
}

double input_number(std::string_view prompt, bool question_mark, bool stay_on_line) {
  Screen& screen = console().screen;
  screen.put(prompt);
  if (question_mark) screen.put("? ");
  std::string line = edit_line();
  screen.put(line);
  if (!stay_on_line) screen.end_of_line();
  return parse_number(line).value;
}

}  // namespace breltomi::console
