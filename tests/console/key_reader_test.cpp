// The key reader: bytes of a redirected input taken one by one as keys, a
// terminal's bytes decoded, and keys typed ahead dropped.

#include "console/key_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_terminal.h"
#include "support/keys.h"
#include "support/no_screen.h"

namespace breltomi::console {
namespace {

using text::Key;
using text::KeyKind;

using tests::chr;
using tests::scn;
using tests::show;

tests::NoScreen nothing_first;

std::vector<Key> read_all(KeyReader& reader) {
  std::vector<Key> keys;
  for (;;) {
    KeyResult r = reader.read(-1);
    if (r.status != KeyStatus::key) return keys;
    keys.push_back(r.key);
  }
}

TEST(KeyReader, RedirectedBytesAreKeysOneByOne) {
  tests::FakeTerminal t("a\x1b[A\r\n\n\r\r\x7f", false);
  KeyReader reader(t, nothing_first);
  const Key enter13 = chr(KeyKind::enter, 13), enter10 = chr(KeyKind::enter, 10);
  EXPECT_EQ(show(read_all(reader)),
            show({chr(KeyKind::character, 'a'), chr(KeyKind::escape, 27),
                  chr(KeyKind::character, '['), chr(KeyKind::character, 'A'), enter13, enter10,
                  enter13, enter13, chr(KeyKind::backspace, 8)}));
}

TEST(KeyReader, CrLfPairSpansTwoReads) {
  tests::FakeTerminal t("1\r", false);
  KeyReader reader(t, nothing_first);
  EXPECT_EQ(reader.read(-1).key.kind, KeyKind::character);
  EXPECT_EQ(reader.read(-1).key.kind, KeyKind::enter);
  EXPECT_EQ(reader.read(-1).status, KeyStatus::end);
  t.type("\n2");  // the LF belongs to the CR read before
  EXPECT_EQ(reader.read(-1).key, chr(KeyKind::character, '2'));
}

TEST(KeyReader, ConsoleDecodesSequencesAndTimesOutALoneEsc) {
  tests::FakeTerminal t("\x1b[1;5D\x1b", true);
  KeyReader reader(t, nothing_first);
  EXPECT_EQ(reader.read(-1).key, scn(KeyKind::ctrl_left, 0x73));
  // The fake answers the read for the rest of the sequence with a timeout.
  EXPECT_EQ(reader.read(-1).key, chr(KeyKind::escape, 27));
  EXPECT_EQ(reader.read(0).status, KeyStatus::timeout);
}

TEST(KeyReader, DiscardDropsDecodedAndWaitingKeys) {
  tests::FakeTerminal t("\x1b\rabc", true);
  KeyReader reader(t, nothing_first);
  EXPECT_EQ(reader.read(-1).key.kind, KeyKind::escape);  // Enter is decoded and waits
  reader.discard_typed_ahead();
  EXPECT_EQ(reader.read(0).status, KeyStatus::timeout);
}

}  // namespace
}  // namespace breltomi::console
