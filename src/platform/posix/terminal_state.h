#pragma once
// What the process found on its terminal, and giving it back.
//
// save_terminal_state() records, once at start, the terminal settings of
// standard input (the program changes no file status flags, so it keeps
// none). restore_terminal_state() puts them back, together with the whole
// screen scrolling and a visible cursor when the program draws on standard
// output with control sequences (a terminal that is not dumb);
// the signal handlers of platform/signals.h call it too, so every way the
// process ends gives the terminal back. Everything a handler needs is
// computed before it can run: it only copies it back with async-signal-safe
// calls and never allocates or formats.

#include <termios.h>

namespace breltomi::platform {

// Records the state to give back; `draws_on_output`: standard output is a
// terminal that takes control sequences. A second call while a state is held
// changes nothing.
void save_terminal_state(bool draws_on_output);

// Puts standard input in `raw` mode, and keeps it to take back after a stop.
void enter_raw_mode(const termios& raw);

// Raw mode again after a continue, when raw mode was entered, the state is
// still held and the process is in the terminal's foreground.
void resume_raw_mode() noexcept;

// Puts back what save_terminal_state() found. Safe to call from a signal
// handler; only the first call after a save does anything.
void restore_terminal_state() noexcept;

// Whether the bottom row shows the key label line: giving the terminal back
// (for good or for a stop) then clears it, so that it is not left among the
// shell's lines.
void set_label_row_shown(bool shown) noexcept;

// For a stop: the saved state put back while stopped, without forgetting it,
// and raw mode taken back on continuing. Both safe in a signal handler; they
// do nothing when no state is held. lend_terminal() returns whether it lent.
bool lend_terminal() noexcept;
void take_terminal_back() noexcept;

}  // namespace breltomi::platform
