/*
 * Checks that terminal bytes and console key strokes become the right keys. The tables pair input
 * with what is expected of it; the tests push the bytes through a new KeyDecoder for each case and
 * compare keys mostly as the text show() makes of them. A decoder holds state between bytes, so
 * pending() and timeout() are tested along with the keys, on sequences that are whole, split, cut
 * short or broken. The stroke table test takes the decoder as its reference for key_from_stroke(),
 * so it rests on the byte tests before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/keys.h"
#include "text/key_decoder.h"

namespace breltomi::text {
namespace {

using tests::chr;
using tests::fn;
using tests::scn;
using tests::show;

// A default Key is what these tests expect for a sequence or stroke that is complete but not
// recognised, so a change to Key's defaults changes their expectations too.
const Key unknown{};

// Collects the keys in the order the decoder gives them. It does not call timeout(), so a sequence
// still open at the end stays pending in `d` and a second call carries on from there; the split
// test depends on that.
std::vector<Key> feed_all(KeyDecoder& d, std::string_view bytes) {
  std::vector<Key> keys;
  for (char b : bytes) {
    // Plain char may be signed, where 0xE9 is -23; the cast gives the byte's value from 0 to 255.
    auto more = d.feed(static_cast<unsigned char>(b));
    keys.insert(keys.end(), more.begin(), more.end());
  }
  return keys;
}

// Sequences that make exactly one key, complete on their last byte.
struct SequenceCase {
  // Read as a C string, so a row here cannot hold a zero byte.
  const char* bytes;
  Key key;
};

// The number after a semicolon picks the modified key's code: ESC [ D is 0x4B, with 1;5 it is 0x73
// and with 1;3 it is 0x9B. With 1;2 an arrow keeps its plain code, but F1 goes from 0x3B to 0x54.
// Some literals are in two pieces because a hex escape takes in every hex digit after it: ESC and
// a written together would be read as the one value 0x1BA. A row needs at least two bytes, or the
// split loop has nothing to do for it.
const SequenceCase sequences[] = {
    {"\x1b[A", scn(KeyKind::up, 0x48)},
    {"\x1b[B", scn(KeyKind::down, 0x50)},
    {"\x1b[C", scn(KeyKind::right, 0x4D)},
    {"\x1b[D", scn(KeyKind::left, 0x4B)},
    {"\x1bOA", scn(KeyKind::up, 0x48)},
    {"\x1bOB", scn(KeyKind::down, 0x50)},
    {"\x1bOC", scn(KeyKind::right, 0x4D)},
    {"\x1bOD", scn(KeyKind::left, 0x4B)},
    {"\x1b[H", scn(KeyKind::home, 0x47)},
    {"\x1b[F", scn(KeyKind::end, 0x4F)},
    {"\x1bOH", scn(KeyKind::home, 0x47)},
    {"\x1bOF", scn(KeyKind::end, 0x4F)},
    {"\x1b[1~", scn(KeyKind::home, 0x47)},
    {"\x1b[4~", scn(KeyKind::end, 0x4F)},
    {"\x1b[7~", scn(KeyKind::home, 0x47)},
    {"\x1b[8~", scn(KeyKind::end, 0x4F)},
    {"\x1b[2~", scn(KeyKind::insert, 0x52)},
    {"\x1b[3~", scn(KeyKind::del, 0x53)},
    {"\x1b[5~", scn(KeyKind::page_up, 0x49)},
    {"\x1b[6~", scn(KeyKind::page_down, 0x51)},
    {"\x1b[1;5D", scn(KeyKind::ctrl_left, 0x73)},
    {"\x1b[1;5C", scn(KeyKind::ctrl_right, 0x74)},
    {"\x1bOd", scn(KeyKind::ctrl_left, 0x73)},
    {"\x1bOc", scn(KeyKind::ctrl_right, 0x74)},
    {"\x1bOa", scn(KeyKind::other, 0x8D)},
    {"\x1bO5D", scn(KeyKind::ctrl_left, 0x73)},
    {"\x1b[1;5F", scn(KeyKind::ctrl_end, 0x75)},
    {"\x1b[8;5~", scn(KeyKind::ctrl_end, 0x75)},
    {"\x1b[4;5~", scn(KeyKind::ctrl_end, 0x75)},
    {"\x1b[8^", scn(KeyKind::ctrl_end, 0x75)},
    {"\x1b[1;5H", scn(KeyKind::ctrl_home, 0x77)},
    {"\x1b[7^", scn(KeyKind::ctrl_home, 0x77)},
    {"\x1b[1;5A", scn(KeyKind::other, 0x8D)},
    {"\x1b[5;5~", scn(KeyKind::other, 0x84)},
    {"\x1b[6;5~", scn(KeyKind::other, 0x76)},
    {"\x1b[3;5~", scn(KeyKind::other, 0x93)},
    {"\x1b[1;3D", scn(KeyKind::other, 0x9B)},
    {"\x1b[1;2D", scn(KeyKind::left, 0x4B)},
    {"\x1b[1;5B", scn(KeyKind::other, 0x91)},
    {"\x1b[2;5~", scn(KeyKind::other, 0x92)},
    {"\x1b[1;3A", scn(KeyKind::other, 0x98)},
    {"\x1b[1;3B", scn(KeyKind::other, 0xA0)},
    {"\x1b[1;3C", scn(KeyKind::other, 0x9D)},
    {"\x1b[1;3H", scn(KeyKind::other, 0x97)},
    {"\x1b[1;3F", scn(KeyKind::other, 0x9F)},
    {"\x1b[5;3~", scn(KeyKind::other, 0x99)},
    {"\x1b[6;3~", scn(KeyKind::other, 0xA1)},
    {"\x1b[2;3~", scn(KeyKind::other, 0xA2)},
    {"\x1b[3;3~", scn(KeyKind::other, 0xA3)},
    {"\x1b[2$", scn(KeyKind::insert, 0x52)},
    {"\x1b[3@", scn(KeyKind::other, 0x93)},
    // rxvt: Shift with the arrows as CSI a-d, Ctrl as ESC O a-d.
    {"\x1b[a", scn(KeyKind::up, 0x48)},
    {"\x1b[b", scn(KeyKind::down, 0x50)},
    {"\x1b[c", scn(KeyKind::right, 0x4D)},
    {"\x1b[d", scn(KeyKind::left, 0x4B)},
    {"\x1bOb", scn(KeyKind::other, 0x91)},
    {"\x1b[Z", scn(KeyKind::other, 0x0F)},
    {"\x1b[E", scn(KeyKind::other, 0x4C)},
    {"\x1bOE", scn(KeyKind::other, 0x4C)},
    {"\x1bOP", fn(1, 0x3B)},
    {"\x1bOQ", fn(2, 0x3C)},
    {"\x1bOR", fn(3, 0x3D)},
    {"\x1bOS", fn(4, 0x3E)},
    {"\x1b[11~", fn(1, 0x3B)},
    {"\x1b[12~", fn(2, 0x3C)},
    {"\x1b[13~", fn(3, 0x3D)},
    {"\x1b[14~", fn(4, 0x3E)},
    {"\x1b[[A", fn(1, 0x3B)},
    {"\x1b[[B", fn(2, 0x3C)},
    {"\x1b[[C", fn(3, 0x3D)},
    {"\x1b[[D", fn(4, 0x3E)},
    {"\x1b[[E", fn(5, 0x3F)},
    {"\x1b[15~", fn(5, 0x3F)},
    {"\x1b[17~", fn(6, 0x40)},
    {"\x1b[18~", fn(7, 0x41)},
    {"\x1b[19~", fn(8, 0x42)},
    {"\x1b[20~", fn(9, 0x43)},
    {"\x1b[21~", fn(10, 0x44)},
    {"\x1b[23~", fn(11, 0x85)},
    {"\x1b[24~", fn(12, 0x86)},
    {"\x1b[P", fn(1, 0x3B)},
    {"\x1b[1;2P", fn(1, 0x54)},
    {"\x1b[1;5P", fn(1, 0x5E)},
    {"\x1b[1;3P", fn(1, 0x68)},
    {"\x1bO2P", fn(1, 0x54)},
    {"\x1b[15;2~", fn(5, 0x58)},
    {"\x1b[21;5~", fn(10, 0x67)},
    {"\x1b[17;3~", fn(6, 0x6D)},
    {"\x1b[24;2~", fn(12, 0x88)},
    {"\x1b[23;5~", fn(11, 0x89)},
    {"\x1b[24;3~", fn(12, 0x8C)},
    {"\x1b[23;2~", fn(11, 0x87)},
    {"\x1b[24;5~", fn(12, 0x8A)},
    {"\x1b[23;3~", fn(11, 0x8B)},
    // The keypad in application mode: each key gives its own character.
    {"\x1bOM", chr(KeyKind::enter, 13)},
    {"\x1bOj", chr(KeyKind::character, '*')},
    {"\x1bOk", chr(KeyKind::character, '+')},
    {"\x1bOl", chr(KeyKind::character, ',')},
    {"\x1bOm", chr(KeyKind::character, '-')},
    {"\x1bOn", chr(KeyKind::character, '.')},
    {"\x1bOo", chr(KeyKind::character, '/')},
    {"\x1bOp", chr(KeyKind::character, '0')},
    {"\x1bOq", chr(KeyKind::character, '1')},
    {"\x1bOr", chr(KeyKind::character, '2')},
    {"\x1bOs", chr(KeyKind::character, '3')},
    {"\x1bOt", chr(KeyKind::character, '4')},
    {"\x1bOu", chr(KeyKind::character, '5')},
    {"\x1bOv", chr(KeyKind::character, '6')},
    {"\x1bOw", chr(KeyKind::character, '7')},
    {"\x1bOx", chr(KeyKind::character, '8')},
    {"\x1bOy", chr(KeyKind::character, '9')},
    // Alt with a letter: the scan code of the letter's key, either case.
    {"\x1bQ", scn(KeyKind::other, 0x10)},
    {"\x1bp", scn(KeyKind::other, 0x19)},
    {"\x1b"
     "a",
     scn(KeyKind::other, 0x1E)},
    {"\x1bl", scn(KeyKind::other, 0x26)},
    {"\x1bz", scn(KeyKind::other, 0x2C)},
    {"\x1bx", scn(KeyKind::other, 0x2D)},
    {"\x1bm", scn(KeyKind::other, 0x32)},
    {"\x1b"
     "1",
     scn(KeyKind::other, 0x78)},
    {"\x1b"
     "9",
     scn(KeyKind::other, 0x80)},
    {"\x1b"
     "0",
     scn(KeyKind::other, 0x81)},
    // Alt with a punctuation key: the PC's code where the key has one, in
    // both shift states.
    // (Alt with [ sends what starts every CSI sequence: it cannot be told apart.)
    {"\x1b{", scn(KeyKind::other, 0x1A)},
    {"\x1b]", scn(KeyKind::other, 0x1B)},
    {"\x1b}", scn(KeyKind::other, 0x1B)},
    {"\x1b;", scn(KeyKind::other, 0x27)},
    {"\x1b:", scn(KeyKind::other, 0x27)},
    {"\x1b'", scn(KeyKind::other, 0x28)},
    {"\x1b\"", scn(KeyKind::other, 0x28)},
    {"\x1b`", scn(KeyKind::other, 0x29)},
    {"\x1b~", scn(KeyKind::other, 0x29)},
    {"\x1b\\", scn(KeyKind::other, 0x2B)},
    {"\x1b|", scn(KeyKind::other, 0x2B)},
    {"\x1b,", scn(KeyKind::other, 0x33)},
    {"\x1b<", scn(KeyKind::other, 0x33)},
    {"\x1b.", scn(KeyKind::other, 0x34)},
    {"\x1b>", scn(KeyKind::other, 0x34)},
    {"\x1b/", scn(KeyKind::other, 0x35)},
    {"\x1b?", scn(KeyKind::other, 0x35)},
    {"\x1b-", scn(KeyKind::other, 0x82)},
    {"\x1b_", scn(KeyKind::other, 0x82)},
    {"\x1b=", scn(KeyKind::other, 0x83)},
    {"\x1b+", scn(KeyKind::other, 0x83)},
    {"\x1b!", scn(KeyKind::other, 0)},
    // Complete but unknown sequences are one key each.
    {"\x1b[99~", unknown},
    {"\x1b[16~", unknown},
    {"\x1b[1;99A", unknown},
    {"\x1b[?1;2c", unknown},
    {"\x1b[2;3;4~", unknown},
    {"\x1b[[Z", unknown},
    {"\x1bOz", unknown},
    {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12A", unknown},
    {"\x1b[M", unknown},
};

// Shows that no prefix gives a key early and that the last byte gives it without a timeout. ESC [
// A, for example, is split after 1 and after 2 bytes, each time with a new decoder, so a failure
// at one split cannot spill into the next.
TEST(KeyDecoder, EverySequenceGivesOneKeyOnItsLastByteWhereverItIsSplit) {
  for (const SequenceCase& c : sequences) {
    std::string bytes = c.bytes;
    for (std::size_t split = 1; split < bytes.size(); ++split) {
      KeyDecoder d;
      auto first = feed_all(d, std::string_view(bytes).substr(0, split));
      // The messages leave out the first byte, ESC, which could start an escape sequence in the
      // terminal that shows them.
      EXPECT_TRUE(first.empty()) << show(first) << " from the first " << split << " bytes of "
                                 << bytes.substr(1);
      // An empty result could also mean that the bytes were dropped; pending() shows that they are
      // held.
      EXPECT_TRUE(d.pending());
      auto rest = feed_all(d, std::string_view(bytes).substr(split));
      EXPECT_EQ(show(rest), show({c.key})) << bytes.substr(1) << " split at " << split;
      EXPECT_FALSE(d.pending());
    }
    // Followed by a plain character, which must come out as itself.
    KeyDecoder d;
    // A decoder that ended the sequence late would swallow the z, and one that ended it early
    // would give an additional key.
    auto keys = feed_all(d, bytes + "z");
    EXPECT_EQ(show(keys), show({c.key, chr(KeyKind::character, 'z')})) << bytes.substr(1);
  }
}

struct ByteCase {
  unsigned char byte;
  Key key;
};

// Bytes that are complete in themselves must give their key at once and leave nothing pending. ESC
// is not in the table, as it has to wait for what follows. Both 8 and 127 come out as backspace
// with character 8, while 13 and 10 stay apart as enter and ctrl_j.
TEST(KeyDecoder, SingleBytes) {
  const ByteCase cases[] = {
      {'a', chr(KeyKind::character, 'a')}, {' ', chr(KeyKind::character, ' ')},
      {1, chr(KeyKind::character, 1)},     {0xE9, chr(KeyKind::character, 0xE9)},
      {13, chr(KeyKind::enter, 13)},       {10, chr(KeyKind::ctrl_j, 10)},
      {8, chr(KeyKind::backspace, 8)},     {127, chr(KeyKind::backspace, 8)},
      {9, chr(KeyKind::tab, 9)},           {3, chr(KeyKind::ctrl_c, 3)},
      {20, chr(KeyKind::ctrl_t, 20)},      {21, chr(KeyKind::ctrl_u, 21)},
      {0, scn(KeyKind::other, 0x03)},
  };
  for (const ByteCase& c : cases) {
    KeyDecoder d;
    EXPECT_EQ(show(d.feed(c.byte)), show({c.key})) << int(c.byte);
    EXPECT_FALSE(d.pending());
    // The direct conversion must agree with the decoder, so a byte whose key changes in one has to
    // change in the other.
    EXPECT_EQ(key_from_byte(c.byte), c.key) << int(c.byte);
  }
}

// Input cut off by the escape timeout, or broken by a byte that cannot
// continue the sequence.
struct TimeoutCase {
  const char* bytes;
  std::vector<Key> keys;  // every key, the ones given by timeout() included
};

// A byte that cannot continue a sequence ends it and is then decoded afresh, so it is not lost:
// ESC [ 1 CR gives one unknown key, then enter. When only ESC came before it, that ESC counts as
// the Esc key: ESC CR gives escape, then enter.
TEST(KeyDecoder, TimeoutsAndBrokenSequences) {
  const Key esc = chr(KeyKind::escape, 27);
  // ESC O can be read two ways. Cut off by the timeout it is Alt with O, scan code 0x18; once
  // another byte has followed without completing it, as in ESC O 5, it is unknown. ESC [ cut off
  // at the same point is unknown at once.
  const TimeoutCase cases[] = {
      {"\x1b", {esc}},
      {"\x1b\x1b", {esc, esc}},
      {"\x1b\x1b[A", {esc, scn(KeyKind::up, 0x48)}},
      {"\x1b[", {unknown}},
      {"\x1b[1;", {unknown}},
      {"\x1b[[", {unknown}},
      {"\x1bO", {scn(KeyKind::other, 0x18)}},
      {"\x1bO5", {unknown}},
      {"\x1b\r", {esc, chr(KeyKind::enter, 13)}},
      {"\x1b\x7f", {esc, chr(KeyKind::backspace, 8)}},
      {"\x1b ", {esc, chr(KeyKind::character, ' ')}},
      {"\x1b[1\r", {unknown, chr(KeyKind::enter, 13)}},
      {"\x1b[1\x1b[B", {unknown, scn(KeyKind::down, 0x50)}},
      {"\x1bO\x03", {unknown, chr(KeyKind::ctrl_c, 3)}},
      {"\x1b[[\x01", {unknown, chr(KeyKind::character, 1)}},
  };
  for (const TimeoutCase& c : cases) {
    KeyDecoder d;
    auto keys = feed_all(d, c.bytes);
    // Called directly in place of a real wait. Where the last byte has already completed a key
    // this must add nothing, or the comparison below fails.
    auto last = d.timeout();
    keys.insert(keys.end(), last.begin(), last.end());
    EXPECT_EQ(show(keys), show(c.keys)) << std::string(c.bytes).substr(1);
    // A decoder still pending here would join the next key typed to a sequence already given up.
    EXPECT_FALSE(d.pending());
  }
}

// A parameter of 5000 digits fits no built-in integer type, yet the decoder must read on to the
// final ~ and count it all as one key. If it gave up halfway, the remaining digits would come out
// as characters before the x.
TEST(KeyDecoder, LongGarbageSequenceIsStillOneKey) {
  KeyDecoder d;
  std::string bytes = "\x1b[" + std::string(5000, '9') + "~x";
  auto keys = feed_all(d, bytes);
  EXPECT_EQ(show(keys), show({unknown, chr(KeyKind::character, 'x')}));
}

// A console that reports keys gives the same key as a terminal's bytes for
// it: each stroke here is decoded as the sequence or byte beside it is.
struct StrokeCase {
  // Scan code, character, then whether Shift, Ctrl and Alt are down, in that order.
  KeyStroke stroke;
  // A string_view carries its own length, which the Ctrl+2 row needs: made from the bare literal,
  // it would end before the zero byte and give no key.
  std::string_view bytes;
};

constexpr bool none = false;
constexpr bool held = true;

// Rows that share a scan code show which field decides. Scan 0x47 is Home with character 0 but a
// plain 7 with character '7'. Scan 0x10 under Alt alone follows the scan code and ignores the 'a',
// yet with Ctrl and Alt both down it follows the character '@'. Esc is the same key whether its
// character is 0 or 27.
const StrokeCase strokes[] = {
    {{0x1E, 'a', none, none, none}, "a"},
    {{0x1E, 'A', held, none, none}, "A"},
    {{0x2E, 3, none, held, none}, "\x03"},  // Ctrl+C
    {{0x24, 10, none, held, none}, "\n"},   // Ctrl+J
    {{0x1C, 13, none, none, none}, "\r"},   // Enter
    {{0x0E, 8, none, none, none}, "\x7f"},  // Backspace
    {{0x01, 0, none, none, none}, "\x1b"},  // Esc without its character
    {{0x01, 27, none, none, none}, "\x1b"},
    {{0x0F, 9, none, none, none}, "\t"},
    {{0x0F, 9, held, none, none}, "\x1b[Z"},                   // Shift+Tab
    {{0x03, 0, none, held, none}, std::string_view("\0", 1)},  // Ctrl+2
    {{0x47, 0, none, none, none}, "\x1b[H"},
    {{0x4F, 0, none, none, none}, "\x1b[F"},
    {{0x4B, 0, none, held, none}, "\x1b[1;5D"},
    {{0x4B, 0, held, none, none}, "\x1b[1;2D"},  // Shift alone: the plain key
    {{0x48, 0, none, held, none}, "\x1b[1;5A"},
    {{0x47, 0, none, held, none}, "\x1b[1;5H"},
    {{0x49, 0, none, none, held}, "\x1b[5;3~"},
    {{0x53, 0, none, none, none}, "\x1b[3~"},
    {{0x52, 0, none, held, none}, "\x1b[2;5~"},
    {{0x4C, 0, none, none, none}, "\x1b[E"},  // keypad 5 without Num Lock
    {{0x47, '7', none, none, none}, "7"},     // and with it
    {{0x3B, 0, none, none, none}, "\x1bOP"},
    {{0x3B, 0, held, none, none}, "\x1b[1;2P"},
    {{0x3F, 0, none, held, none}, "\x1b[15;5~"},
    {{0x44, 0, none, none, held}, "\x1b[21;3~"},
    {{0x57, 0, none, none, none}, "\x1b[23~"},
    {{0x58, 0, held, none, none}, "\x1b[24;2~"},
    {{0x2D, 'x', none, none, held}, "\x1bx"},  // Alt+X
    {{0x10, 'a', none, none, held}, "\x1bq"},  // the key, not the layout's letter
    {{0x02, '1', none, none, held},
     "\x1b"
     "1"},
    {{0x0B, '0', none, none, held},
     "\x1b"
     "0"},
    {{0x0C, '-', none, none, held}, "\x1b-"},
    {{0x27, ';', none, none, held}, "\x1b;"},
    {{0x10, '@', none, held, held}, "@"},  // AltGr
};

// The expected key is whatever the decoder makes of the bytes, so this shows that the two routes
// agree, not that either is right; the tests above compare the decoder with fixed codes. Scan 0x4B
// with Ctrl, for example, must equal what ESC [ 1;5D gives, ctrl_left with 0x73.
TEST(KeyDecoder, AStrokeIsTheKeyItsBytesAre) {
  for (const StrokeCase& c : strokes) {
    KeyDecoder d;
    std::vector<Key> keys = feed_all(d, c.bytes);
    // Needed for the Esc rows, whose single byte gives no key before the timeout.
    const std::vector<Key> last = d.timeout();
    keys.insert(keys.end(), last.begin(), last.end());
    // A stroke makes one key, so bytes that give none or several cannot be compared with it; the
    // test stops at such a row.
    ASSERT_EQ(keys.size(), 1u) << c.bytes.substr(1);
    EXPECT_EQ(show({key_from_stroke(c.stroke)}), show(keys))
        << "scan " << int{c.stroke.scan} << " character " << int{c.stroke.character};
  }
}

// A stroke that cannot be named still comes out as a key, equal to the default one, just as a
// complete but unknown sequence does.
TEST(KeyDecoder, AStrokeOfNoKnownKeyIsOneUnknownKey) {
  // Wine's console reports some keys it cannot name so.
  EXPECT_EQ(show({key_from_stroke({0, 0, false, false, false})}), show({unknown}));
  // A scan code other than 0 does not by itself make a key known: 0x57 and 0x58 in the table are
  // F11 and F12, but 0x5B without a character is unknown.
  EXPECT_EQ(show({key_from_stroke({0x5B, 0, false, false, false})}), show({unknown}));
}

}  // namespace
}  // namespace breltomi::text
