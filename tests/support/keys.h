#pragma once
// Keys written briefly for the key tables: a key with a character code, one
// with a scan code, a function key; and keys shown as text for comparison.

#include <string>
#include <vector>

#include "text/key_decoder.h"

namespace breltomi::tests {

inline text::Key chr(text::KeyKind kind, unsigned char c) {
  return {kind, c, 0, 0};
}
inline text::Key scn(text::KeyKind kind, unsigned char code) {
  return {kind, 0, code, 0};
}
inline text::Key fn(int number, unsigned char code) {
  return {text::KeyKind::function, 0, code, number};
}

inline std::string show(const std::vector<text::Key>& keys) {
  std::string s;
  for (const text::Key& k : keys) {
    s += "{" + std::to_string(static_cast<int>(k.kind)) + "," + std::to_string(k.character) + "," +
         std::to_string(k.scan) + "," + std::to_string(k.function) + "}";
  }
  return s;
}

}  // namespace breltomi::tests
