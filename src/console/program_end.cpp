#include "console/program_end.h"

#include "console/console.h"

namespace breltomi::console {

void end_program() {
  Console& c = console();
  close_all_output_files();
  if (c.stop_music) c.stop_music();
  c.screen.flush();
  throw ProgramEnd{0};
}

}  // namespace breltomi::console
