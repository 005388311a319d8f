/*
 * Applies one decoded key at a time to an entry's text, cursor and insert mode, and returns what
 * the caller must act on. Typed characters and tabs share one path that checks the length limit
 * before it touches the line; the other keys edit the line directly. Every branch relies on the
 * cursor lying between 0 and the text's length, and leaves it there.
 */
#include "text/entry_line.h"

#include <algorithm>

namespace breltomi::text {
namespace {

constexpr int tab_stop = 8;

// Puts `count` copies of `c` at the cursor in the current mode; refused as a
// whole when the line would grow past its limit.
EditOutcome type_chars(EntryLine& line, char c, std::size_t count) {
  std::size_t length = line.text.size();
  // Overwriting lengthens the line only past its end, so a full line can still be overtyped in its
  // middle.
  std::size_t new_length = line.insert ? length + count : std::max(length, line.cursor + count);
  if (new_length > max_entry_length) return EditOutcome::bell;
  if (line.insert) {
    line.text.insert(line.cursor, count, c);
  } else {
    // Grows the text first, so that the fill below stays inside it.
    line.text.resize(new_length, ' ');
    std::fill_n(line.text.begin() + static_cast<std::ptrdiff_t>(line.cursor), count, c);
  }
  line.cursor += count;
  return EditOutcome::done;
}

// From inside a word this finds that word's own start; from a start, the word before: in "AB  CD",
// 4 goes to 0.
std::size_t previous_word_start(const std::string& text, std::size_t cursor) {
  std::size_t i = cursor;
  while (i > 0 && !is_word_char(text[i - 1])) --i;
  if (i == 0) return cursor;  // no word before the cursor: stay
  while (i > 0 && is_word_char(text[i - 1])) --i;
  return i;
}

// Leaves the current word, then skips the gap: in "AB, CD", 0 goes to 4.
std::size_t next_word_start(const std::string& text, std::size_t cursor) {
  std::size_t i = cursor;
  while (i < text.size() && is_word_char(text[i])) ++i;
  while (i < text.size() && !is_word_char(text[i])) ++i;
  return i == text.size() ? cursor : i;  // no word after the cursor: stay
}

}  // namespace

bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

EditOutcome apply_key(EntryLine& line, const Key& key) {
  std::string& text = line.text;
  switch (key.kind) {
    case KeyKind::character:
      return type_chars(line, static_cast<char>(key.character), 1);
    case KeyKind::enter:
      line.insert = false;
      return EditOutcome::enter;
    case KeyKind::backspace:
      if (line.cursor > 0) {
        // The cursor steps back before the erase, so both use the removed character's index.
        text.erase(--line.cursor, 1);
      } else if (!text.empty()) {
        // At the left edge the first character goes instead, and the cursor stays at 0.
        text.erase(0, 1);
      }
      return EditOutcome::done;
    case KeyKind::del:
      if (line.cursor < text.size()) text.erase(line.cursor, 1);
      return EditOutcome::done;
    case KeyKind::left:
      line.insert = false;
      if (line.cursor > 0) --line.cursor;
      return EditOutcome::done;
    case KeyKind::right:
      line.insert = false;
      if (line.cursor == text.size()) {
        if (text.size() >= max_entry_length) return EditOutcome::bell;
        // Moving right at the end adds a space for the cursor to pass.
        text += ' ';
      }
      ++line.cursor;
      return EditOutcome::done;
    case KeyKind::home:
      line.insert = false;
      line.cursor = 0;
      return EditOutcome::done;
    case KeyKind::end:
      line.insert = false;
      line.cursor = text.size();
      return EditOutcome::done;
    case KeyKind::ctrl_left:
      line.insert = false;
      line.cursor = previous_word_start(text, line.cursor);
      return EditOutcome::done;
    case KeyKind::ctrl_right:
      line.insert = false;
      line.cursor = next_word_start(text, line.cursor);
      return EditOutcome::done;
    case KeyKind::ctrl_end:
      line.insert = false;
      // Needs a cursor no greater than the length: std::string::erase throws beyond it.
      text.erase(line.cursor);
      return EditOutcome::done;
    case KeyKind::escape:
      line.insert = false;
      text.clear();
      line.cursor = 0;
      return EditOutcome::done;
    case KeyKind::ctrl_u:
      // Unlike Escape, this keeps the insert mode.
      text.clear();
      line.cursor = 0;
      return EditOutcome::done;
    case KeyKind::tab:
      // Gives 1 to 8 spaces: 6 at cursor 2, 8 at cursor 8. In overwrite mode they blank the
      // characters they cover.
      return type_chars(line, ' ', tab_stop - line.cursor % tab_stop);
    case KeyKind::insert:
      line.insert = !line.insert;
      return EditOutcome::done;
    case KeyKind::ctrl_c:
      return EditOutcome::stop;
    case KeyKind::ctrl_j:
      line.insert = false;
      return EditOutcome::done;
    case KeyKind::ctrl_t:
      return EditOutcome::toggle_labels;
    case KeyKind::function:
      return EditOutcome::done;
    case KeyKind::up:
    case KeyKind::down:
    case KeyKind::ctrl_home:
    case KeyKind::page_up:
    case KeyKind::page_down:
    case KeyKind::other:
    case KeyKind::unknown:
      return EditOutcome::bell;
  }
  return EditOutcome::bell;
}

}  // namespace breltomi::text
