#pragma once

#include "core/run_state.h"

namespace breltomi::console {
struct Console;
}
namespace breltomi::music {
class Music;
}

namespace breltomi::app {

// The fifteen phases of a run in order, on `console`, with the tunes played
// on `music`. Never returns: the run ends by throwing console::RunEnd from
// end_program or fatal_error (console/run_end.h).
[[noreturn]] void run_program(console::Console& console, music::Music& music);

// Phases 3 and 4, 6, 12 and 13 on their own, for tests.
void read_matrix(console::Console& console, RunState& state);
void echo_matrix(console::Console& console, const RunState& state);
void busy_delay(console::Console& console, float& counter);
void print_chart(console::Console& console, const RunState& state);
void write_e_txt(console::Console& console, const RunState& state);

}  // namespace breltomi::app
