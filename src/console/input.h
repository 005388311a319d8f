#pragma once
// Reading one number from the keyboard: the prompt, the line editor and the
// "Redo from start" dialogue.

#include <string_view>

namespace breltomi::console {

struct Console;

// Writes the prompt (and "? " when question_mark is set), reads a line and
// returns the one number it holds; any other line is answered with
// "Redo from start" and the prompt again. With stay_on_line the screen
// position stays on the entry line, where the cursor stood at Enter.
// The line is edited with the keys of text/entry_line.h; on a terminal the
// entry is shown as it is edited, on a redirected output it is written once
// when it ends. Ctrl+C breaks off the run, and so does the end of the input
// ("Input past end of file").
double input_number(Console& console, std::string_view prompt, bool question_mark,
                    bool stay_on_line);

}  // namespace breltomi::console
