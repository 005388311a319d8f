#include "app/main.h"

#include "app/run_program.h"
#include "console/console.h"
#include "console/program_end.h"
#include "platform/posix_file_system.h"
#include "platform/posix_terminal.h"

namespace breltomi::app {

int main_entry() {
  platform::PosixTerminal terminal;
  platform::PosixFileSystem files;
  console::Console console(terminal, files);
  try {
    run_program();
  } catch (const console::ProgramEnd& end) {
    return end.exit_status;
  }
}

}  // namespace breltomi::app
