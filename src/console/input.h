#pragma once
// Reading one number from the keyboard: the prompt, the line editor and the
// "Redo from start" dialogue.

#include <string>
#include <string_view>

namespace breltomi::console {

// Writes the prompt (and "? " when question_mark is set), reads a line and
// returns the one number it holds; any other line is answered with
// "Redo from start" and the prompt again. With stay_on_line the screen
// position stays on the entry line, where the cursor stood at Enter.
double input_number(std::string_view prompt, bool question_mark, bool stay_on_line);

// Lets the user type and edit one line; returns it when Enter is pressed. On a
// terminal the entry is shown as it is edited; on a redirected output it is
// written once when it ends. Ctrl+C breaks off the run, and so does the end
// of the input ("Input past end of file").
std::string edit_line();

}  // namespace breltomi::console
