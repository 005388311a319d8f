/*
 * Answers the informational options by returning their text, and leaves the printing and the
 * choice to exit to the caller. An empty optional means that the run should go ahead.
 */
#include "app/command_line.h"

#include <string_view>

#ifndef BRELTOMI_VERSION
#error "BRELTOMI_VERSION is set by the build"
#endif

namespace breltomi::app {
namespace {

constexpr std::string_view usage =
    "Usage: breltomi [--help | --version]\n"
    "\n"
    "Studies one real 3x3 matrix. Type its nine entries row by row; the program\n"
    "prints its eigenvalues, its eigenvectors, two Frobenius norms and binary digit\n"
    "patterns, a chart of atomic numbers beside the matrix, writes the matrix to\n"
    "E.TXT in the current directory, plays three tunes and waits for a key.\n"
    "It takes no other arguments and ignores any it is given.\n"
    "\n"
    "Keys while typing an entry: Left, Right, Home, End, Ctrl+Left, Ctrl+Right,\n"
    "Ins (insert mode), Del, Backspace, Tab, Ctrl+End (erase to the end),\n"
    "Esc or Ctrl+U (erase the line), Ctrl+T (function-key line), Enter.\n"
    "Ctrl+C ends the run.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "See man breltomi for the whole description.\n";

}  // namespace

std::optional<std::string> command_line_answer(std::span<const char* const> arguments) {
  // Arguments are compared whole and in order, so --help=1 matches nothing and is passed over like
  // any unknown word.
  for (std::string_view argument : arguments) {
    if (argument == "--help") return std::string(usage);
    // The leading std::string makes the joining work on strings; the version macro has to expand
    // to something that can be appended to one.
    if (argument == "--version") return std::string("breltomi ") + BRELTOMI_VERSION + "\n";
  }
  return std::nullopt;
}

}  // namespace breltomi::app
