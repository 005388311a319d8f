// Any line parses to a finite number or an error, and the rest index stays
// inside the line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/number_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const breltomi::text::ParseResult r = breltomi::text::parse_number(line);
  if (r.rest > line.size()) std::abort();
  if (r.error == breltomi::text::ParseError::none && !std::isfinite(r.value)) std::abort();
  return 0;
}
