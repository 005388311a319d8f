/*
 * Tests how apply_key() edits an EntryLine: its text, cursor and insert mode, and the outcome it
 * reports for each key. Most tests are tables of short key scripts, which script() turns into keys
 * and run() applies one by one to a starting line, counting the bells. Keys that end the entry are
 * tested by calling apply_key() directly, because run() treats them as a failure.
 */
#include "text/entry_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace breltomi::text {
namespace {

// A key script: plain characters stand for themselves, {name} for a key.
std::vector<Key> script(std::string_view text) {
  // Keys without a byte of their own are written out field by field; the control keys go through
  // key_from_byte(), as plain characters do. "junk" is a Key with every field at its default.
  static const std::map<std::string, Key, std::less<>> named = {
      {"left", {KeyKind::left, 0, 0x4B, 0}},
      {"right", {KeyKind::right, 0, 0x4D, 0}},
      {"up", {KeyKind::up, 0, 0x48, 0}},
      {"down", {KeyKind::down, 0, 0x50, 0}},
      {"home", {KeyKind::home, 0, 0x47, 0}},
      {"end", {KeyKind::end, 0, 0x4F, 0}},
      {"ins", {KeyKind::insert, 0, 0x52, 0}},
      {"del", {KeyKind::del, 0, 0x53, 0}},
      {"c-left", {KeyKind::ctrl_left, 0, 0x73, 0}},
      {"c-right", {KeyKind::ctrl_right, 0, 0x74, 0}},
      {"c-end", {KeyKind::ctrl_end, 0, 0x75, 0}},
      {"c-home", {KeyKind::ctrl_home, 0, 0x77, 0}},
      {"pgup", {KeyKind::page_up, 0, 0x49, 0}},
      {"alt-x", {KeyKind::other, 0, 0x2D, 0}},
      {"junk", {}},
      {"f1", {KeyKind::function, 0, 0x3B, 1}},
      {"f12", {KeyKind::function, 0, 0x86, 12}},
      {"bs", key_from_byte(8)},
      {"tab", key_from_byte(9)},
      {"esc", key_from_byte(27)},
      {"c-j", key_from_byte(10)},
      {"c-t", key_from_byte(20)},
      {"c-u", key_from_byte(21)},
      {"c-a", key_from_byte(1)},
  };
  std::vector<Key> keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A brace always opens a name, so a script cannot type '{' itself.
    if (text[i] != '{') {
      keys.push_back(key_from_byte(static_cast<unsigned char>(text[i])));
      continue;
    }
    std::size_t close = text.find('}', i);
    // at() throws on a name that is not in the table, so a misspelt key fails the test instead of
    // being skipped.
    keys.push_back(named.at(std::string(text.substr(i + 1, close - i - 1))));
    // The loop's own ++i then steps past the closing brace.
    i = close;
  }
  return keys;
}

struct Outcome {
  EntryLine line;
  int bells = 0;
  int toggles = 0;
};

// The line is taken by value, so a caller's line stays as it was and the edited one comes back in
// the outcome.
Outcome run(EntryLine line, std::string_view keys) {
  Outcome out{std::move(line)};
  for (const Key& key : script(keys)) {
    switch (apply_key(out.line, key)) {
      case EditOutcome::bell:
        ++out.bells;
        break;
      case EditOutcome::toggle_labels:
        ++out.toggles;
        break;
      case EditOutcome::done:
        break;
      case EditOutcome::enter:
      case EditOutcome::stop:
        // The break leaves only the switch, so the rest of the script still runs after the failure
        // is noted.
        ADD_FAILURE() << "entry ended inside " << keys;
        break;
    }
  }
  return out;
}

struct ScriptCase {
  std::string keys;
  std::string text;
  std::size_t cursor;
  bool insert;
  int bells = 0;
};

// Each script starts from an empty line in overwrite mode. In "abc{home}{ins}x{left}y" the x is
// inserted to give "xabc"; Left moves to column 0 and switches insert off, so y overwrites the x
// and leaves "yabc" with the cursor at 1. In "12 abc  x" the words start at 0, 3 and 8: Ctrl+Left
// from the end stops at 8, 3 and 0, then stays there.
TEST(LineEditor, KeyScripts) {
  const ScriptCase cases[] = {
      {"abc", "abc", 3, false},
      // Overwrite at the start, insert after Ins; cursor moves switch insert off.
      {"abc{home}x", "xbc", 1, false},
      {"abc{home}{ins}x", "xabc", 1, true},
      {"abc{home}{ins}x{left}y", "yabc", 1, false},
      {"abc{left}{ins}{ins}x", "abx", 3, false},
      // Backspace: left of the cursor, or under it at the start.
      {"{bs}", "", 0, false},
      {"abc{bs}", "ab", 2, false},
      {"abc{left}{bs}", "ac", 1, false},
      {"abc{home}{bs}", "bc", 0, false},
      {"abc{ins}{bs}", "ab", 2, true},
      // Del: under the cursor, nothing at the end.
      {"abc{left}{left}{del}", "ac", 1, false},
      {"abc{del}", "abc", 3, false},
      // Tab: blanks to the next multiple of 8, in the current mode.
      {"{tab}", "        ", 8, false},
      {"ab{tab}x", "ab      x", 9, false},
      {"abcdefgh{tab}", "abcdefgh        ", 16, false},
      {"abcdefghij{home}{tab}", "        ij", 8, false},
      {"ab{home}{ins}{tab}", "        ab", 8, true},
      // Left at the start stays; Right moves, and at the end adds a blank.
      {"{left}a", "a", 1, false},
      {"ab{home}{right}", "ab", 1, false},
      {"ab{right}{right}", "ab  ", 4, false},
      {"ab{home}{end}", "ab", 2, false},
      // Words are runs of letters and digits.
      {"12 abc  x{c-left}", "12 abc  x", 8, false},
      {"12 abc  x{c-left}{c-left}", "12 abc  x", 3, false},
      {"12 abc  x{c-left}{c-left}{c-left}{c-left}", "12 abc  x", 0, false},
      {"  5{home}{c-left}", "  5", 0, false},
      {"ab cd,ef{home}{c-right}", "ab cd,ef", 3, false},
      {"ab cd,ef{home}{c-right}{c-right}", "ab cd,ef", 6, false},
      {"ab cd,ef{home}{c-right}{c-right}{c-right}", "ab cd,ef", 6, false},
      {"a.b{home}{c-right}", "a.b", 2, false},
      // Erasing.
      {"abcdef{left}{left}{left}{c-end}", "abc", 3, false},
      {"abc{esc}", "", 0, false},
      {"abc{c-u}x", "x", 1, false},
      // Ctrl+J changes nothing; Ctrl+A is a character; F-keys are ignored.
      {"ab{c-j}c", "abc", 3, false},
      {"a{c-a}", "a\x01", 2, false},
      {"{f1}a{f12}", "a", 1, false},
      // Other keys sound the bell and change nothing.
      {"ab{up}{down}{c-home}{pgup}{alt-x}{junk}", "ab", 2, false, 6},
      {"ab{left}{ins}{up}", "ab", 1, true, 1},
  };
  for (const ScriptCase& c : cases) {
    Outcome out = run({}, c.keys);
    EXPECT_EQ(out.line.text, c.text) << c.keys;
    EXPECT_EQ(out.line.cursor, c.cursor) << c.keys;
    EXPECT_EQ(out.line.insert, c.insert) << c.keys;
    EXPECT_EQ(out.bells, c.bells) << c.keys;
  }
}

// Every key starts in the middle of "abc" with insert on, so the cursor has room to move either
// way. {ins} toggles the mode, hence off; keys that edit or are ignored leave it on.
TEST(LineEditor, WhichKeysSwitchInsertModeOff) {
  struct Case {
    const char* key;
    bool insert_after;
  };
  const Case cases[] = {
      {"{esc}", false},  {"{c-end}", false}, {"{home}", false},   {"{end}", false},
      {"{left}", false}, {"{right}", false}, {"{c-left}", false}, {"{c-right}", false},
      {"{c-j}", false},  {"{ins}", false},   {"{bs}", true},      {"{del}", true},
      {"{tab}", true},   {"{c-t}", true},    {"x", true},         {"{f1}", true},
  };
  for (const Case& c : cases) {
    Outcome out = run({"abc", 1, true}, c.key);
    EXPECT_EQ(out.line.insert, c.insert_after) << c.key;
  }
  // Enter cannot go through run(), which would report it as a failure, yet it too must switch
  // insert off.
  EntryLine line{"abc", 3, true};
  EXPECT_EQ(apply_key(line, key_from_byte(13)), EditOutcome::enter);
  EXPECT_FALSE(line.insert);
}

TEST(LineEditor, LineHoldsAtMost255Characters) {
  const std::string full(255, 'a');
  struct Case {
    std::string start;
    std::string keys;
    std::string text;
    int bells;
  };
  // A tab from column 250 would need 6 blanks to reach 256 but only 5 fit, so nothing is added and
  // one bell sounds. From 247 a single blank reaches 248. Right at the end of a full line is
  // refused because there it would add a blank; inside the line it only moves.
  const Case cases[] = {
      {full, "b", full, 1},
      {full, "{right}", full, 1},
      {full, "{tab}", full, 1},
      {full, "{home}{ins}b", full, 1},
      {full, "{home}b", "b" + full.substr(1), 0},  // overwriting inside stays allowed
      {full, "{home}{right}{right}", full, 0},
      {std::string(254, 'a'), "bc", std::string(254, 'a') + "b", 1},
      // Tab is refused whole when its blanks do not all fit.
      {std::string(250, 'a'), "{tab}", std::string(250, 'a'), 1},
      {std::string(247, 'a'), "{tab}", std::string(247, 'a') + " ", 0},
  };
  for (const Case& c : cases) {
    // The cursor starts at the end of the line, in overwrite mode.
    Outcome out = run({c.start, c.start.size(), false}, c.keys);
    EXPECT_EQ(out.line.text, c.text) << c.start.size() << " then " << c.keys;
    EXPECT_EQ(out.bells, c.bells) << c.start.size() << " then " << c.keys;
  }
}

// One line goes through all three keys, so the text checks also show that neither the signals nor
// Enter change what was typed.
TEST(LineEditor, ControlKeysEndOrSignal) {
  EntryLine line{"12", 2, false};
  EXPECT_EQ(apply_key(line, key_from_byte(3)), EditOutcome::stop);
  EXPECT_EQ(apply_key(line, key_from_byte(20)), EditOutcome::toggle_labels);
  EXPECT_EQ(line.text, "12");
  EXPECT_EQ(apply_key(line, key_from_byte(13)), EditOutcome::enter);
  EXPECT_EQ(line.text, "12");
}

}  // namespace
}  // namespace breltomi::text
