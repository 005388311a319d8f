#pragma once

#include "core/run_state.h"

namespace breltomi::app {

// The fifteen phases of a run in order. Never returns: the run ends by
// throwing console::ProgramEnd from end_program or fatal_error.
[[noreturn]] void run_program();

// Phases 3 and 4, 12 and 13 on their own, for tests.
void read_matrix(RunState& state);
void echo_matrix(const RunState& state);
void busy_delay(float& counter);
void print_chart(const RunState& state);
void write_e_txt(const RunState& state);

}  // namespace breltomi::app
