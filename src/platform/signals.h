#pragma once
// Gives the shell back the terminal it lent us, however the process ends.
//
// save_terminal_state() records, once at start, what the process found: the
// terminal settings of standard input (the program changes no file status
// flags, so it keeps none). From then on a normal return, exit(), std::terminate, a
// terminating signal from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT, ...) and
// a crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) all put them back,
// together with the full scroll region and a visible cursor when standard
// output is a terminal. A signal is then re-raised with its default action so
// that the exit status still says what happened.
//
// A change of the window size (SIGWINCH) and a continue after a stop
// (SIGCONT) are only noted by their handlers, which print nothing; the
// program's thread takes the notes and acts on them.

#include <termios.h>

#include "platform/terminal.h"

namespace breltomi::platform {

// Records the state to give back and installs the handlers (once per
// process). A second call while a state is held changes nothing.
void save_terminal_state();

// Puts standard input in `raw` mode. After a stop and continue (SIGTSTP,
// SIGCONT) the saved settings are back while stopped and `raw` returns.
void enter_raw_mode(const termios& raw);

// The changes noted since the last call, each once.
TerminalChanges take_noted_changes() noexcept;

// Readable while a change is noted and not taken, whichever thread the
// signal reached, so that a poll of standard input can wake on it; -1 before
// save_terminal_state().
int noted_changes_fd() noexcept;
// Reads the pipe empty, before take_noted_changes() after a wake-up.
void empty_noted_changes_fd() noexcept;

// Raw mode again after a continue, when raw mode was entered, the state is
// still held and the process is in the terminal's foreground.
void resume_raw_mode() noexcept;

// Puts back what save_terminal_state() found. Safe to call from a signal
// handler; only the first call after a save does anything.
void restore_terminal_state() noexcept;

}  // namespace breltomi::platform
