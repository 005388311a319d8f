#pragma once
// The line editor of a numeric entry: what each key does to the typed text,
// the cursor and the insert mode.

#include <cstddef>
#include <string>

#include "text/key_decoder.h"

namespace breltomi::text {

inline constexpr std::size_t max_entry_length = 255;

struct EntryLine {
  std::string text;
  std::size_t cursor = 0;  // 0 to text.size()
  bool insert = false;     // overwrite mode at the start of every entry
};

enum class EditOutcome {
  done,           // the key was taken (or changed nothing, silently)
  bell,           // the key is refused: sound the bell, nothing changed
  enter,          // the entry is complete
  stop,           // Ctrl+C: the run is to be broken off
  toggle_labels,  // Ctrl+T: show or hide the function-key label line
};

// Applies one key to the entry.
EditOutcome apply_key(EntryLine& line, const Key& key);

// True for the characters words are made of: letters A-Z, a-z and digits.
bool is_word_char(char c);

}  // namespace breltomi::text
