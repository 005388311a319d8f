#pragma once
// print_number and print_text: every line the program shows, and every line of
// E.TXT, goes through these two with an explicit separator after each item.

#include <string_view>

#include "text/number_format.h"

namespace breltomi::console {

struct Console;

enum class PrintTarget { screen, channel_2 };

enum class PrintSep {
  semicolon,    // the next item follows directly
  comma,        // the next item starts in the next 14-column print zone
  end_of_line,  // the target's end of line
};

void print_number(Console& console, PrintTarget target, double value, text::Precision precision,
                  PrintSep sep);
void print_text(Console& console, PrintTarget target, std::string_view text, PrintSep sep);

}  // namespace breltomi::console
