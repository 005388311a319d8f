/*
 * Ties the console to platform objects it only refers to, so they must outlive it; the screen
 * shares its terminal.
 */
#include "console/console.h"

namespace breltomi::console {

Console::Console(platform::Terminal& terminal_, platform::FileSystem& files_,
                 platform::Clock& clock_)
    : terminal(terminal_), files(files_), clock(clock_), screen(terminal_) {}

void clear_screen(Console& console) {
  console.screen.clear();
}

}  // namespace breltomi::console
