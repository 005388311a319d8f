#include "text/key_decoder.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace breltomi::text {
namespace {

constexpr unsigned char esc = 27;
// Longest parameter text kept; longer sequences are still read to their end
// but decode as unknown.
constexpr std::size_t max_params = 16;

constexpr Key char_key(KeyKind kind, unsigned char c) {
  return {kind, c, 0, 0};
}
constexpr Key scan_key(KeyKind kind, unsigned char code) {
  return {kind, 0, code, 0};
}
constexpr Key unknown_key() {
  return {};
}

// The row of a table whose code is `code`, or nullptr. The tables are a few
// rows long, so a scan does.
template <typename Row, std::size_t n, typename Code>
constexpr const Row* find_row(const Row (&rows)[n], Code code) {
  for (const Row& row : rows) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// Bytes that are keys of their own; every other byte is the character it codes.
struct ByteRow {
  unsigned char code;
  Key key;
};
constexpr ByteRow byte_keys[] = {
    {0, scan_key(KeyKind::other, scan::ctrl_2)},
    {3, char_key(KeyKind::ctrl_c, 3)},
    {8, char_key(KeyKind::backspace, 8)},
    {127, char_key(KeyKind::backspace, 8)},  // DEL: what most terminals send for Backspace
    {9, char_key(KeyKind::tab, 9)},
    {10, char_key(KeyKind::ctrl_j, 10)},
    {13, char_key(KeyKind::enter, 13)},
    {20, char_key(KeyKind::ctrl_t, 20)},
    {21, char_key(KeyKind::ctrl_u, 21)},
    {esc, char_key(KeyKind::escape, esc)},
};

// key_from_byte, constexpr so that the keypad's rows can name the key of a character.
constexpr Key byte_key(unsigned char byte) {
  const ByteRow* row = find_row(byte_keys, byte);
  return row != nullptr ? row->key : char_key(KeyKind::character, byte);
}

// Modifiers of xterm's parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};
constexpr Modifiers shift_only{true, false, false};
constexpr Modifiers ctrl_only{false, false, true};

std::optional<Modifiers> modifiers_from(int parameter) {
  if (parameter <= 1) return Modifiers{};
  if (parameter > 16) return std::nullopt;
  int bits = parameter - 1;
  return Modifiers{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

// F1-F12 with the PC's scan codes for Shift, Ctrl and Alt (Alt wins over Ctrl,
// Ctrl over Shift when several are held).
Key function_key(int number, Modifiers m) {
  unsigned char code;
  if (number <= 10) {
    unsigned char base = m.alt     ? scan::alt_f1
                         : m.ctrl  ? scan::ctrl_f1
                         : m.shift ? scan::shift_f1
                                   : scan::f1;
    code = static_cast<unsigned char>(base + number - 1);
  } else {
    bool twelve = number == 12;
    unsigned char base = m.alt     ? scan::alt_f11
                         : m.ctrl  ? scan::ctrl_f11
                         : m.shift ? scan::shift_f11
                                   : scan::f11;
    code = static_cast<unsigned char>(base + (twelve ? 1 : 0));
  }
  return {KeyKind::function, 0, code, number};
}

enum class Cursor { up, down, left, right, home, end, page_up, page_down, insert, del };

struct CursorCodes {
  KeyKind kind;
  unsigned char plain;
  KeyKind ctrl_kind;
  unsigned char ctrl;
  unsigned char alt;
};
// In the order of Cursor.
constexpr std::array<CursorCodes, 10> cursor_codes = {{
    {KeyKind::up, scan::up, KeyKind::other, scan::ctrl_up, scan::alt_up},
    {KeyKind::down, scan::down, KeyKind::other, scan::ctrl_down, scan::alt_down},
    {KeyKind::left, scan::left, KeyKind::ctrl_left, scan::ctrl_left, scan::alt_left},
    {KeyKind::right, scan::right, KeyKind::ctrl_right, scan::ctrl_right, scan::alt_right},
    {KeyKind::home, scan::home, KeyKind::ctrl_home, scan::ctrl_home, scan::alt_home},
    {KeyKind::end, scan::end, KeyKind::ctrl_end, scan::ctrl_end, scan::alt_end},
    {KeyKind::page_up, scan::page_up, KeyKind::other, scan::ctrl_page_up, scan::alt_page_up},
    {KeyKind::page_down, scan::page_down, KeyKind::other, scan::ctrl_page_down,
     scan::alt_page_down},
    {KeyKind::insert, scan::insert, KeyKind::other, scan::ctrl_insert, scan::alt_insert},
    {KeyKind::del, scan::del, KeyKind::other, scan::ctrl_del, scan::alt_del},
}};

// A cursor or editing key with its modifiers. Shift alone gives the plain key,
// as on the PC.
constexpr Key cursor_key(Cursor c, Modifiers m) {
  const CursorCodes& codes = cursor_codes[static_cast<std::size_t>(c)];
  if (m.alt) return scan_key(KeyKind::other, codes.alt);
  if (m.ctrl) return scan_key(codes.ctrl_kind, codes.ctrl);
  return scan_key(codes.kind, codes.plain);
}

// What a final byte, or the number of "CSI n ~", stands for: a cursor or
// function key, which takes the modifiers the sequence gives, or a key of its
// own whatever they are.
struct Meaning {
  enum class Kind { cursor, function, fixed };
  Kind kind;
  Cursor cursor = Cursor::up;
  int function = 0;
  Key key{};
};
constexpr Meaning cursor(Cursor c) {
  return {Meaning::Kind::cursor, c, 0, {}};
}
constexpr Meaning fn(int number) {
  return {Meaning::Kind::function, Cursor::up, number, {}};
}
constexpr Meaning fixed(Key key) {
  return {Meaning::Kind::fixed, Cursor::up, 0, key};
}
// A key of the keypad that gives what the same character typed gives.
constexpr Meaning typed(unsigned char byte) {
  return fixed(byte_key(byte));
}

struct Final {
  int code;  // the final byte, or the number of "CSI n ~"
  Meaning meaning;
};

// The key of a row found with the sequence's modifiers; no row: unknown.
Key key_for(const Final* row, Modifiers m) {
  if (row == nullptr) return unknown_key();
  switch (row->meaning.kind) {
    case Meaning::Kind::cursor:
      return cursor_key(row->meaning.cursor, m);
    case Meaning::Kind::function:
      return function_key(row->meaning.function, m);
    case Meaning::Kind::fixed:
      return row->meaning.key;
  }
  return unknown_key();
}

// Letter finals of both "CSI" and "ESC O". The cursor keys come as ESC O in
// the terminal's application cursor mode.
constexpr Final letter_finals[] = {
    {'A', cursor(Cursor::up)},
    {'B', cursor(Cursor::down)},
    {'C', cursor(Cursor::right)},
    {'D', cursor(Cursor::left)},
    {'H', cursor(Cursor::home)},
    {'F', cursor(Cursor::end)},
    {'P', fn(1)},  // xterm: F1-F4 as ESC O P-S, with a modifier as CSI 1;m P-S
    {'Q', fn(2)},
    {'R', fn(3)},
    {'S', fn(4)},
    {'E', fixed(scan_key(KeyKind::other, scan::keypad_5))},  // xterm: keypad 5 without Num Lock
};

// Letter finals of CSI alone.
constexpr Final csi_finals[] = {
    {'Z', fixed(scan_key(KeyKind::other, scan::shift_tab))},  // xterm: Shift+Tab as CSI Z
    // rxvt: Shift with the arrows as CSI a-d.
    {'a', fixed(cursor_key(Cursor::up, shift_only))},
    {'b', fixed(cursor_key(Cursor::down, shift_only))},
    {'c', fixed(cursor_key(Cursor::right, shift_only))},
    {'d', fixed(cursor_key(Cursor::left, shift_only))},
};

// Letter finals of ESC O alone.
constexpr Final ss3_finals[] = {
    // rxvt: Ctrl with the arrows as ESC O a-d.
    {'a', fixed(cursor_key(Cursor::up, ctrl_only))},
    {'b', fixed(cursor_key(Cursor::down, ctrl_only))},
    {'c', fixed(cursor_key(Cursor::right, ctrl_only))},
    {'d', fixed(cursor_key(Cursor::left, ctrl_only))},
    // The keypad in application mode: Enter as ESC O M, the others as ESC O j-y.
    {'M', typed('\r')},
    {'j', typed('*')},
    {'k', typed('+')},
    {'l', typed(',')},
    {'m', typed('-')},
    {'n', typed('.')},
    {'o', typed('/')},
    {'p', typed('0')},
    {'q', typed('1')},
    {'r', typed('2')},
    {'s', typed('3')},
    {'t', typed('4')},
    {'u', typed('5')},
    {'v', typed('6')},
    {'w', typed('7')},
    {'x', typed('8')},
    {'y', typed('9')},
};

// After "CSI [".
constexpr Final linux_finals[] = {
    {'A', fn(1)},  // the Linux console: F1-F5 as CSI [ A-E
    {'B', fn(2)}, {'C', fn(3)}, {'D', fn(4)}, {'E', fn(5)},
};

// The numbers of "CSI n ~": the editing keys and F1-F12. The numbers skip 16
// and 22, as the VT220's did.
constexpr Final tilde_finals[] = {
    {1, cursor(Cursor::home)},  // the Linux console: Home and End as CSI 1 ~ and CSI 4 ~
    {4, cursor(Cursor::end)},
    {7, cursor(Cursor::home)},  // rxvt: Home and End as CSI 7 ~ and CSI 8 ~
    {8, cursor(Cursor::end)},
    {2, cursor(Cursor::insert)},
    {3, cursor(Cursor::del)},
    {5, cursor(Cursor::page_up)},
    {6, cursor(Cursor::page_down)},
    {11, fn(1)},  // rxvt: F1-F4 as CSI 11-14 ~
    {12, fn(2)},
    {13, fn(3)},
    {14, fn(4)},
    {15, fn(5)},
    {17, fn(6)},
    {18, fn(7)},
    {19, fn(8)},
    {20, fn(9)},
    {21, fn(10)},
    {23, fn(11)},
    {24, fn(12)},
};

// The key of a final byte: the sequence family's own finals first, then the
// letters both families share.
template <std::size_t n>
Key letter_key(const Final (&own)[n], unsigned char final_byte, Modifiers m) {
  const Final* row = find_row(own, final_byte);
  return key_for(row != nullptr ? row : find_row(letter_finals, final_byte), m);
}

// Alt with a letter or digit key, sent by terminals as Esc and the character.
std::optional<Key> alt_key(unsigned char byte) {
  static constexpr char rows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
  if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
  if (byte >= 'a' && byte <= 'z') {
    for (std::size_t i = 0; i + 1 < sizeof rows; ++i) {
      if (rows[i] == static_cast<char>(byte)) {
        return scan_key(KeyKind::other, static_cast<unsigned char>(0x10 + i));
      }
    }
  }
  if (byte >= '1' && byte <= '9') {
    return scan_key(KeyKind::other, static_cast<unsigned char>(scan::alt_1 + byte - '1'));
  }
  if (byte == '0') return scan_key(KeyKind::other, static_cast<unsigned char>(scan::alt_1 + 9));
  return std::nullopt;
}

// Alt with a punctuation key, sent as Esc and the character. The keys that
// have one keep the PC's scan code of Alt with them (both shift states): Alt
// with - and = (82h, 83h) gives the program a text, as Alt with a digit does;
// the others give it nothing, and keys without a code of their own have none.
std::optional<Key> alt_punctuation_key(unsigned char byte) {
  static constexpr std::string_view plain = "[];'`\\,./-=";
  static constexpr std::string_view shifted = "{}:\"~|<>?_+";
  static constexpr std::array<unsigned char, 11> codes = {
      0x1A, 0x1B, 0x27, 0x28, 0x29, 0x2B, 0x33, 0x34, 0x35, scan::alt_minus, scan::alt_equals};
  static_assert(plain.size() == codes.size() && shifted.size() == codes.size());
  const bool punctuation = (byte >= 0x21 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x40) ||
                           (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E);
  if (!punctuation) return std::nullopt;
  std::size_t i = plain.find(static_cast<char>(byte));
  if (i == std::string_view::npos) i = shifted.find(static_cast<char>(byte));
  return scan_key(KeyKind::other, i == std::string_view::npos ? 0 : codes[i]);
}

// Splits "1;5" into numbers; an empty field is absent (0). Fails on anything
// but digits and semicolons, or on more than two fields.
bool parse_params(const std::vector<unsigned char>& params, std::array<int, 2>& out) {
  out = {0, 0};
  std::size_t field = 0;
  for (unsigned char b : params) {
    if (b == ';') {
      if (++field >= out.size()) return false;
    } else if (b >= '0' && b <= '9') {
      out[field] = out[field] * 10 + (b - '0');
      if (out[field] > 999) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The keyboard's own scan codes of the keys a stroke is decoded by.
namespace key {
constexpr unsigned char escape = 0x01;
constexpr unsigned char digit_1 = 0x02;  // 1-9, 0 are 02h-0Bh
constexpr unsigned char digit_2 = 0x03;
constexpr unsigned char digit_0 = 0x0B;
constexpr unsigned char minus = 0x0C;
constexpr unsigned char equals = 0x0D;
constexpr unsigned char backspace = 0x0E;
constexpr unsigned char tab = 0x0F;
constexpr unsigned char enter = 0x1C;
constexpr unsigned char f10 = 0x44;
constexpr unsigned char f11 = 0x57;
constexpr unsigned char f12 = 0x58;
}  // namespace key

// The cursor and editing keys of the keypad, by scan code (47h-53h).
std::optional<Cursor> cursor_of_scan(unsigned char scan) {
  switch (scan) {
    case scan::home:
      return Cursor::home;
    case scan::up:
      return Cursor::up;
    case scan::page_up:
      return Cursor::page_up;
    case scan::left:
      return Cursor::left;
    case scan::right:
      return Cursor::right;
    case scan::end:
      return Cursor::end;
    case scan::down:
      return Cursor::down;
    case scan::page_down:
      return Cursor::page_down;
    case scan::insert:
      return Cursor::insert;
    case scan::del:
      return Cursor::del;
    default:
      return std::nullopt;
  }
}

// Alt with a key of the typewriter part: the letters and the punctuation
// keys that have one keep their own scan code, the digit row and - and =
// have codes of their own; other keys have none.
std::optional<Key> alt_stroke(unsigned char scan) {
  const bool letter = (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
                      (scan >= 0x2C && scan <= 0x32);
  const bool punctuation = scan == 0x1A || scan == 0x1B || (scan >= 0x27 && scan <= 0x29) ||
                           scan == 0x2B || (scan >= 0x33 && scan <= 0x35);
  if (letter || punctuation) return scan_key(KeyKind::other, scan);
  if (scan >= key::digit_1 && scan <= key::digit_0) {
    return scan_key(KeyKind::other, static_cast<unsigned char>(scan::alt_1 + scan - key::digit_1));
  }
  if (scan == key::minus) return scan_key(KeyKind::other, scan::alt_minus);
  if (scan == key::equals) return scan_key(KeyKind::other, scan::alt_equals);
  return std::nullopt;
}

}  // namespace

Key key_from_stroke(const KeyStroke& stroke) {
  const Modifiers m{stroke.shift, stroke.alt, stroke.ctrl};
  const unsigned char s = stroke.scan;
  // AltGr is Ctrl and Alt together: the character it types is the key.
  const bool alt_gr = stroke.alt && stroke.ctrl && stroke.character != 0;
  if (s >= scan::f1 && s <= key::f10) return function_key(s - scan::f1 + 1, m);
  if (s == key::f11 || s == key::f12) return function_key(s == key::f11 ? 11 : 12, m);
  // The keypad's digits with Num Lock on are characters.
  if (const std::optional<Cursor> c = cursor_of_scan(s); c && stroke.character == 0) {
    return cursor_key(*c, m);
  }
  if (s == scan::keypad_5 && stroke.character == 0) return scan_key(KeyKind::other, scan::keypad_5);
  if (stroke.alt && !alt_gr) {
    if (const std::optional<Key> alt = alt_stroke(s)) return *alt;
  }
  if (s == key::tab && stroke.shift && !stroke.ctrl && !stroke.alt) {
    return scan_key(KeyKind::other, scan::shift_tab);
  }
  if (s == key::digit_2 && stroke.ctrl && stroke.character == 0) {
    return scan_key(KeyKind::other, scan::ctrl_2);
  }
  if (stroke.character != 0) return byte_key(stroke.character);
  // Keys whose character a console may leave out.
  switch (s) {
    case key::escape:
      return byte_key(esc);
    case key::backspace:
      return byte_key(8);
    case key::tab:
      return byte_key(9);
    case key::enter:
      return byte_key(13);
    default:
      return unknown_key();
  }
}

Key key_from_byte(unsigned char byte) {
  return byte_key(byte);
}

void KeyDecoder::reset() {
  state_ = State::ground;
  params_.clear();
  params_overflow_ = false;
}

std::vector<Key> KeyDecoder::feed(unsigned char byte) {
  std::vector<Key> keys;
  feed_into(byte, keys);
  return keys;
}

std::vector<Key> KeyDecoder::timeout() {
  std::vector<Key> keys;
  switch (state_) {
    case State::ground:
      break;
    case State::escape:
      keys.push_back(key_from_byte(esc));
      break;
    case State::ss3:
      // Esc O with nothing after it is Alt+O.
      keys.push_back(params_.empty() ? *alt_key('o') : unknown_key());
      break;
    case State::csi:
    case State::linux_function:
      keys.push_back(unknown_key());
      break;
  }
  reset();
  return keys;
}

void KeyDecoder::feed_into(unsigned char byte, std::vector<Key>& keys) {
  auto add_param = [this](unsigned char b) {
    if (params_.size() < max_params) {
      params_.push_back(b);
    } else {
      params_overflow_ = true;
    }
  };
  // A byte that cannot belong to the sequence: the sequence so far is one
  // unknown key and the byte starts afresh.
  auto broken = [&](unsigned char b) {
    keys.push_back(unknown_key());
    reset();
    feed_into(b, keys);
  };

  switch (state_) {
    case State::ground:
      if (byte == esc) {
        state_ = State::escape;
      } else {
        keys.push_back(key_from_byte(byte));
      }
      return;

    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
      } else if (byte == 'O') {
        state_ = State::ss3;
      } else if (byte == esc) {
        // Esc pressed twice: the first is a key, the second may start a sequence.
        keys.push_back(key_from_byte(esc));
      } else if (auto alt = alt_key(byte)) {
        keys.push_back(*alt);
        reset();
      } else if (auto alt_punctuation = alt_punctuation_key(byte)) {
        keys.push_back(*alt_punctuation);
        reset();
      } else {
        keys.push_back(key_from_byte(esc));
        reset();
        feed_into(byte, keys);
      }
      return;

    case State::csi:
      if (byte == '[' && params_.empty()) {
        state_ = State::linux_function;
      } else if (byte == '$' && !params_.empty() && params_.back() >= '0' &&
                 params_.back() <= '9') {
        // rxvt ends "CSI n $" (Shift with an editing key) with what is
        // otherwise an intermediate byte.
        keys.push_back(params_overflow_ ? unknown_key() : finish_csi(byte));
        reset();
      } else if (byte >= 0x20 && byte <= 0x3F) {
        add_param(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        keys.push_back(params_overflow_ ? unknown_key() : finish_csi(byte));
        reset();
      } else {
        broken(byte);
      }
      return;

    case State::linux_function:
      if (byte >= 0x40 && byte <= 0x7E) {
        keys.push_back(key_for(find_row(linux_finals, byte), {}));
        reset();
      } else {
        broken(byte);
      }
      return;

    case State::ss3:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        add_param(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        keys.push_back(params_overflow_ ? unknown_key() : finish_ss3(byte));
        reset();
      } else {
        broken(byte);
      }
      return;
  }
}

Key KeyDecoder::finish_csi(unsigned char final_byte) const {
  std::array<int, 2> p{};
  if (!parse_params(params_, p)) return unknown_key();

  // rxvt marks modifiers by the final byte of "CSI n ~": ^ Ctrl, $ Shift, @ both.
  if (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@') {
    std::optional<Modifiers> m;
    if (final_byte == '~') {
      m = modifiers_from(p[1]);
    } else if (p[1] == 0) {
      m = Modifiers{final_byte != '^', false, final_byte != '$'};
    }
    if (!m) return unknown_key();
    return key_for(find_row(tilde_finals, p[0]), *m);
  }

  // Letter finals: "CSI A", or xterm: the modifier as the second parameter ("CSI 1;5A").
  if (p[0] > 1) return unknown_key();
  std::optional<Modifiers> m = modifiers_from(p[1]);
  if (!m) return unknown_key();
  return letter_key(csi_finals, final_byte, *m);
}

Key KeyDecoder::finish_ss3(unsigned char final_byte) const {
  std::array<int, 2> p{};
  if (!parse_params(params_, p)) return unknown_key();
  // Some terminals send ESC O 5 D (the modifier alone), others ESC O 1;5 D.
  int parameter = p[1] != 0 ? p[1] : p[0];
  std::optional<Modifiers> m = modifiers_from(parameter);
  if (!m) return unknown_key();
  return letter_key(ss3_finals, final_byte, *m);
}

}  // namespace breltomi::text
