#include "console/print.h"

#include "console/console.h"

namespace breltomi::console {

// Placeholders until the layout rules land.
void print_text(PrintTarget, std::string_view text, PrintSep sep) {
  Screen& screen = console().screen;
  screen.put(text);
  if (sep == PrintSep::end_of_line) screen.end_of_line();
  if (sep == PrintSep::comma) screen.put(' ');
}

void print_number(PrintTarget target, double value, Precision precision, PrintSep sep) {
  print_text(target, number_to_text(value, precision) + " ", sep);
}

}  // namespace breltomi::console
