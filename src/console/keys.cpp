#include "console/keys.h"

#include <array>
#include <optional>
#include <string_view>

namespace breltomi::console {
namespace {

constexpr unsigned char kEsc = 27;
// Longest parameter text kept; longer sequences are still read to their end
// but decode as unknown.
constexpr std::size_t kMaxParams = 16;
// Typed-ahead bytes dropped at most in one discard, so that a flood of input
// cannot keep it busy for ever.
constexpr int kMaxDiscard = 1 << 16;

Key char_key(KeyKind kind, unsigned char c) {
  return {kind, c, 0, 0};
}
Key scan_key(KeyKind kind, unsigned char code) {
  return {kind, 0, code, 0};
}
Key unknown_key() {
  return {};
}

// Modifiers of xterm's parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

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

// A cursor or editing key with its modifiers. Shift alone gives the plain key,
// as on the PC.
Key cursor_key(Cursor c, Modifiers m) {
  struct Codes {
    KeyKind kind;
    unsigned char plain;
    KeyKind ctrl_kind;
    unsigned char ctrl;
    unsigned char alt;
  };
  static constexpr std::array<Codes, 10> table = {{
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
  const Codes& codes = table[static_cast<std::size_t>(c)];
  if (m.alt) return scan_key(KeyKind::other, codes.alt);
  if (m.ctrl) return scan_key(codes.ctrl_kind, codes.ctrl);
  return scan_key(codes.kind, codes.plain);
}

std::optional<Cursor> cursor_from_letter(unsigned char final_byte) {
  switch (final_byte) {
    case 'A':
      return Cursor::up;
    case 'B':
      return Cursor::down;
    case 'C':
      return Cursor::right;
    case 'D':
      return Cursor::left;
    case 'H':
      return Cursor::home;
    case 'F':
      return Cursor::end;
    default:
      return std::nullopt;
  }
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

// Alt with a punctuation key, sent as Esc and the character: a key of its own
// that gives the program nothing. The keys that have one keep the PC's scan
// code of Alt with them (both shift states); the others have none.
std::optional<Key> alt_punctuation_key(unsigned char byte) {
  static constexpr std::string_view plain = "[];'`\\,./";
  static constexpr std::string_view shifted = "{}:\"~|<>?";
  static constexpr std::array<unsigned char, 9> codes = {0x1A, 0x1B, 0x27, 0x28, 0x29,
                                                         0x2B, 0x33, 0x34, 0x35};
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

// The number of a "CSI n ~" key: editing keys and function keys.
std::optional<Key> tilde_key(int number, Modifiers m) {
  switch (number) {
    case 1:
    case 7:
      return cursor_key(Cursor::home, m);
    case 2:
      return cursor_key(Cursor::insert, m);
    case 3:
      return cursor_key(Cursor::del, m);
    case 4:
    case 8:
      return cursor_key(Cursor::end, m);
    case 5:
      return cursor_key(Cursor::page_up, m);
    case 6:
      return cursor_key(Cursor::page_down, m);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(number - 10, m);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(number - 11, m);
    case 23:
    case 24:
      return function_key(number - 12, m);
    default:
      return std::nullopt;
  }
}

}  // namespace

Key key_from_byte(unsigned char byte) {
  switch (byte) {
    case 0:
      return scan_key(KeyKind::other, scan::ctrl_2);
    case 3:
      return char_key(KeyKind::ctrl_c, byte);
    case 8:
    case 127:
      return char_key(KeyKind::backspace, 8);
    case 9:
      return char_key(KeyKind::tab, byte);
    case 10:
      return char_key(KeyKind::ctrl_j, byte);
    case 13:
      return char_key(KeyKind::enter, byte);
    case 20:
      return char_key(KeyKind::ctrl_t, byte);
    case 21:
      return char_key(KeyKind::ctrl_u, byte);
    case kEsc:
      return char_key(KeyKind::escape, byte);
    default:
      return char_key(KeyKind::character, byte);
  }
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
      keys.push_back(key_from_byte(kEsc));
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
    if (params_.size() < kMaxParams) {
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
      if (byte == kEsc) {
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
      } else if (byte == kEsc) {
        // Esc pressed twice: the first is a key, the second may start a sequence.
        keys.push_back(key_from_byte(kEsc));
      } else if (auto alt = alt_key(byte)) {
        keys.push_back(*alt);
        reset();
      } else if (auto alt_punctuation = alt_punctuation_key(byte)) {
        keys.push_back(*alt_punctuation);
        reset();
      } else {
        keys.push_back(key_from_byte(kEsc));
        reset();
        feed_into(byte, keys);
      }
      return;

    case State::csi:
      if (byte == '[' && params_.empty()) {
        state_ = State::linux_function;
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
      if (byte >= 'A' && byte <= 'E') {
        keys.push_back(function_key(byte - 'A' + 1, {}));
        reset();
      } else if (byte >= 0x40 && byte <= 0x7E) {
        keys.push_back(unknown_key());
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
    return tilde_key(p[0], *m).value_or(unknown_key());
  }

  // Letter finals: "CSI A" or "CSI 1;5A" (xterm puts the modifier second).
  if (p[0] > 1) return unknown_key();
  std::optional<Modifiers> m = modifiers_from(p[1]);
  if (!m) return unknown_key();
  if (auto c = cursor_from_letter(final_byte)) return cursor_key(*c, *m);
  switch (final_byte) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(final_byte - 'P' + 1, *m);
    case 'Z':
      return scan_key(KeyKind::other, scan::shift_tab);
    case 'E':
      return scan_key(KeyKind::other, scan::keypad_5);
    // rxvt: Shift with the arrows.
    case 'a':
      return cursor_key(Cursor::up, {true, false, false});
    case 'b':
      return cursor_key(Cursor::down, {true, false, false});
    case 'c':
      return cursor_key(Cursor::right, {true, false, false});
    case 'd':
      return cursor_key(Cursor::left, {true, false, false});
    default:
      return unknown_key();
  }
}

Key KeyDecoder::finish_ss3(unsigned char final_byte) const {
  std::array<int, 2> p{};
  if (!parse_params(params_, p)) return unknown_key();
  // Some terminals send the modifier alone ("ESC O 5 D"), others as "1;5".
  int parameter = p[1] != 0 ? p[1] : p[0];
  std::optional<Modifiers> m = modifiers_from(parameter);
  if (!m) return unknown_key();
  if (auto c = cursor_from_letter(final_byte)) return cursor_key(*c, *m);
  switch (final_byte) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(final_byte - 'P' + 1, *m);
    // rxvt: Ctrl with the arrows.
    case 'a':
      return cursor_key(Cursor::up, {false, false, true});
    case 'b':
      return cursor_key(Cursor::down, {false, false, true});
    case 'c':
      return cursor_key(Cursor::right, {false, false, true});
    case 'd':
      return cursor_key(Cursor::left, {false, false, true});
    case 'E':
      return scan_key(KeyKind::other, scan::keypad_5);
    // The keypad in application mode.
    case 'M':
      return key_from_byte('\r');
    case 'j':
      return key_from_byte('*');
    case 'k':
      return key_from_byte('+');
    case 'l':
      return key_from_byte(',');
    case 'm':
      return key_from_byte('-');
    case 'n':
      return key_from_byte('.');
    case 'o':
      return key_from_byte('/');
    default:
      if (final_byte >= 'p' && final_byte <= 'y') {
        return key_from_byte(static_cast<unsigned char>('0' + final_byte - 'p'));
      }
      return unknown_key();
  }
}

KeyResult KeyReader::read(int timeout_ms) {
  if (!ready_.empty()) {
    Key key = ready_.front();
    ready_.pop_front();
    return {KeyStatus::key, key};
  }
  return terminal_.input_is_console() ? read_console(timeout_ms) : read_redirected(timeout_ms);
}

// Looks first; only a read that has to wait calls before_wait_.
platform::ReadResult KeyReader::read_byte(int timeout_ms) {
  if (timeout_ms != 0 && before_wait_ != nullptr && !terminal_.wait_readable(0)) {
    before_wait_(before_wait_context_);
  }
  return terminal_.read_byte(timeout_ms);
}

KeyResult KeyReader::read_redirected(int timeout_ms) {
  for (;;) {
    platform::ReadResult r = read_byte(timeout_ms);
    if (r.status == platform::ReadStatus::changed) return {KeyStatus::changed, {}};
    if (r.status == platform::ReadStatus::end) return {KeyStatus::end, {}};
    if (r.status == platform::ReadStatus::timeout) return {KeyStatus::timeout, {}};
    bool lf_of_pair = r.byte == '\n' && after_cr_;
    after_cr_ = r.byte == '\r';
    if (lf_of_pair) continue;
    if (r.byte == '\n') return {KeyStatus::key, char_key(KeyKind::enter, r.byte)};
    return {KeyStatus::key, key_from_byte(r.byte)};
  }
}

KeyResult KeyReader::read_console(int timeout_ms) {
  for (;;) {
    bool in_sequence = decoder_.pending();
    platform::ReadResult r = read_byte(in_sequence ? KeyDecoder::kEscapeTimeoutMs : timeout_ms);
    if (r.status == platform::ReadStatus::changed) return {KeyStatus::changed, {}};
    std::vector<Key> keys;
    if (r.status == platform::ReadStatus::byte) {
      keys = decoder_.feed(r.byte);
    } else if (in_sequence) {
      keys = decoder_.timeout();
    } else {
      return {r.status == platform::ReadStatus::end ? KeyStatus::end : KeyStatus::timeout, {}};
    }
    ready_.insert(ready_.end(), keys.begin(), keys.end());
    if (!ready_.empty()) {
      Key key = ready_.front();
      ready_.pop_front();
      return {KeyStatus::key, key};
    }
    if (r.status == platform::ReadStatus::end) return {KeyStatus::end, {}};
  }
}

void KeyReader::discard_typed_ahead() {
  ready_.clear();
  decoder_.reset();
  for (int i = 0; i < kMaxDiscard; ++i) {
    const platform::ReadStatus status = terminal_.read_byte(0).status;
    // A change is left for whoever takes the changes.
    if (status != platform::ReadStatus::byte && status != platform::ReadStatus::changed) break;
  }
}

}  // namespace breltomi::console
