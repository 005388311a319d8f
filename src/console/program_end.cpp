#include "console/program_end.h"

#include "console/console.h"
#include "console/output_file.h"

namespace breltomi::console {

// The terminal settings are put back by the terminal itself when main()
// returns, after ProgramEnd has been caught.
void end_program() {
  Console& c = console();
  close_output_file(2);
  if (c.stop_music) c.stop_music();
  c.screen.flush();
  throw ProgramEnd{0};
}

}  // namespace breltomi::console
