#pragma once
// What the process found on its console, and giving it back.
//
// save_console_state() records, once at start, the modes of the console's
// input and output and its two code pages. enter_run_modes() sets the run's:
// keys one by one as records, unechoed, with Ctrl+C among them and the
// window's new sizes reported; output through VT sequences with the cursor
// kept on a full line's last column until the next character (as a
// terminal does); UTF-8 both ways. restore_console_state() writes the whole
// screen scrolling and a visible cursor, then puts the modes and code pages
// back.
//
// install_end_handlers() makes every way the process ends restore it: the
// console's control events (Ctrl+Break, the window closed, a logoff or a
// shutdown), a crash (an exception nobody handles), exit() and
// std::terminate. The event ends the process as the system would have, with
// its own exit status. A Ctrl+C the console sends as an event rather than as
// a key (a Ctrl+C sent by another program, or a console that does not report
// it as a key) is put into the input as the key while the input is a
// console; with a redirected input it ends the run like Ctrl+Break.
//
// Everything a handler needs is kept before it can run; the handlers run on
// a thread of their own, and only the first restore does anything.

namespace breltomi::platform {

void save_console_state();
void enter_run_modes();
void restore_console_state() noexcept;

// Whether the bottom row shows the key label line: giving the console back
// then clears it.
void set_label_row_shown(bool shown) noexcept;

void install_end_handlers();

// What the console control handler does with `event` (a CTRL_*_EVENT):
// true when it was taken as a key, false when the process is to end.
bool on_console_control(unsigned long event) noexcept;

}  // namespace breltomi::platform
