/*
 * Has the system allocate an error code's message, copies it into a string, frees the original and
 * trims the copy.
 */
#include "platform/windows/system_words.h"

#include <windows.h>

namespace breltomi::platform {

std::string system_words(unsigned long error) {
  char* text = nullptr;
  // Inserts stay unexpanded, because no arguments are passed to fill them.
  const DWORD size = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words = size > 0 ? std::string(text, size) : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  // A message ending in ".\r\n" loses all three characters; the empty check keeps back() valid.
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  return words;
}

}  // namespace breltomi::platform
