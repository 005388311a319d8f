#pragma once
// The process's signal handlers, installed once.
//
// A terminating signal from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT, ...),
// a crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), exit() and
// std::terminate all give the terminal back (platform/terminal_state.h); a
// signal is then re-raised with its default action so that the exit status
// still says what happened. A stop from outside lends the shell the terminal
// while stopped.
//
// A change of the window size (SIGWINCH) and a continue after a stop
// (SIGCONT) are only noted by their handlers, which print nothing; the
// program's thread takes the notes and acts on them.

#include "platform/terminal.h"

namespace breltomi::platform {

// Installs the handlers (once per process) and the pipe that wakes a poll on
// a noted change.
void install_signal_handlers();

// The changes noted since the last call, each once.
TerminalChanges take_noted_changes() noexcept;

// Readable while a change is noted and not taken, whichever thread the
// signal reached, so that a poll of standard input can wake on it; -1 before
// install_signal_handlers().
int noted_changes_fd() noexcept;
// Reads the pipe empty, before take_noted_changes() after a wake-up.
void empty_noted_changes_fd() noexcept;

}  // namespace breltomi::platform
