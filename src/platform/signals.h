#pragma once
// Gives the shell back the terminal it lent us, however the process ends.
//
// save_terminal_state() records, once at start, what the process found: the
// terminal settings of standard input and the file status flags of standard
// input and output. From then on a normal return, exit(), std::terminate, a
// terminating signal from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT, ...) and
// a crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) all put them back,
// together with the full scroll region and a visible cursor when standard
// output is a terminal. A signal is then re-raised with its default action so
// that the exit status still says what happened.

#include <termios.h>

namespace breltomi::platform {

// Records the state to give back and installs the handlers (once per
// process). A second call while a state is held changes nothing.
void save_terminal_state();

// Puts standard input in `raw` mode. After a stop and continue (SIGTSTP,
// SIGCONT) the saved settings are back while stopped and `raw` returns.
void enter_raw_mode(const termios& raw);

// Puts back what save_terminal_state() found. Safe to call from a signal
// handler; only the first call after a save does anything.
void restore_terminal_state() noexcept;

}  // namespace breltomi::platform
