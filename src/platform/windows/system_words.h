#pragma once
// The system's own words for one of its error codes.

#include <string>

namespace breltomi::platform {

// The message Windows has for `error`, without the closing full stop.
std::string system_words(unsigned long error);

}  // namespace breltomi::platform
