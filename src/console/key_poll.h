#pragma once
// The key poll of the final wait.

#include <string>

namespace breltomi::console {

struct Console;

// One waiting key as a text of one byte (a key with a character code) or two
// bytes (0 and the PC scan code); empty text at once when no key waits. On a
// redirected standard input it reads one byte, waiting for it, and the end of
// the input ends the run as end_program does.
std::string poll_key(Console& console);

// Sleeps until a key may be waiting, the terminal changed (a new size, a
// continue) or `timeout_ms` has passed (-1: however long it takes), so that a
// loop of polls uses no processor time while nothing happens.
void wait_for_key(Console& console, int timeout_ms);

// Whether a key without a character code reaches the program as 0 and this
// scan code (function keys, Alt with letters and digits, the cursor keys...).
bool scan_code_gives_text(int scan_code);

}  // namespace breltomi::console
