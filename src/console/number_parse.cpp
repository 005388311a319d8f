#include "console/number_parse.h"

#include <cstdlib>
#include <string>

namespace breltomi::console {

// Placeholder until the full syntax lands.
ParseResult parse_number(std::string_view line) {
  std::string text(line);
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  return {value, ParseError::none, static_cast<std::size_t>(end - text.c_str())};
}

}  // namespace breltomi::console
