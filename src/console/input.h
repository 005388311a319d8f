#pragma once
// Reading one number from the keyboard: the prompt, the line editor and the
// "Redo from start" dialogue.

#include <string>
#include <string_view>

namespace breltomi::console {

double input_number(std::string_view prompt, bool question_mark, bool stay_on_line);

// Lets the user type and edit one line; returns it when Enter is pressed.
std::string edit_line();

}  // namespace breltomi::console
