#include "console/errors.h"

#include "console/console.h"
#include "console/program_end.h"

namespace breltomi::console {

// Placeholder report until the full message table lands.
void fatal_error(ErrorCode code, std::source_location) {
  Screen& screen = console().screen;
  screen.end_of_line();
  screen.put(code == ErrorCode::overflow ? "Overflow" : "Error");
  screen.end_of_line();
  screen.flush();
  throw ProgramEnd{0};
}

}  // namespace breltomi::console
