#pragma once
// The two command-line options every program here answers. The run itself
// takes no arguments; anything else on the command line is ignored.

#include <optional>
#include <span>
#include <string>

namespace breltomi::app {

// The text `--help` or `--version` asks for (the first of them on the
// command line wins), or nothing when the program is to run.
std::optional<std::string> command_line_answer(std::span<const char* const> arguments);

}  // namespace breltomi::app
