#pragma once
// Keys as the PC keyboard gives them: a character code, or for keys without
// one a PC scan code. KeyDecoder turns the bytes a terminal sends (escape
// sequences of xterm, rxvt and the Linux console included) into keys; it
// reads nothing itself, so that it can be tested byte by byte.

#include <vector>

namespace breltomi::text {

enum class KeyKind {
  character,  // a printable character, or a control character without an editing meaning
  enter,
  backspace,
  tab,
  escape,
  left,
  right,
  up,
  down,
  home,
  end,
  insert,
  del,
  ctrl_left,
  ctrl_right,
  ctrl_home,
  ctrl_end,
  page_up,
  page_down,
  function,  // F1-F12, alone or with Shift, Ctrl or Alt: `function` holds the number
  ctrl_c,
  ctrl_j,
  ctrl_t,
  ctrl_u,
  other,    // a key with a scan code and no editing meaning: Alt+letter, Shift+Tab, Ctrl+Up...
  unknown,  // a sequence the decoder does not know; no character code, no scan code
};

// PC scan codes of the keys without a character code.
namespace scan {
inline constexpr unsigned char ctrl_2 = 0x03;
inline constexpr unsigned char shift_tab = 0x0F;
inline constexpr unsigned char f1 = 0x3B;  // F1-F10 are 3Bh-44h
inline constexpr unsigned char home = 0x47;
inline constexpr unsigned char up = 0x48;
inline constexpr unsigned char page_up = 0x49;
inline constexpr unsigned char left = 0x4B;
inline constexpr unsigned char keypad_5 = 0x4C;
inline constexpr unsigned char right = 0x4D;
inline constexpr unsigned char end = 0x4F;
inline constexpr unsigned char down = 0x50;
inline constexpr unsigned char page_down = 0x51;
inline constexpr unsigned char insert = 0x52;
inline constexpr unsigned char del = 0x53;
inline constexpr unsigned char shift_f1 = 0x54;  // Shift+F1-F10 are 54h-5Dh
inline constexpr unsigned char ctrl_f1 = 0x5E;   // Ctrl+F1-F10 are 5Eh-67h
inline constexpr unsigned char alt_f1 = 0x68;    // Alt+F1-F10 are 68h-71h
inline constexpr unsigned char ctrl_left = 0x73;
inline constexpr unsigned char ctrl_right = 0x74;
inline constexpr unsigned char ctrl_end = 0x75;
inline constexpr unsigned char ctrl_page_down = 0x76;
inline constexpr unsigned char ctrl_home = 0x77;
inline constexpr unsigned char alt_1 = 0x78;  // Alt+1-9, Alt+0 are 78h-81h
inline constexpr unsigned char alt_minus = 0x82;
inline constexpr unsigned char alt_equals = 0x83;
inline constexpr unsigned char ctrl_page_up = 0x84;
inline constexpr unsigned char f11 = 0x85;
inline constexpr unsigned char f12 = 0x86;
inline constexpr unsigned char shift_f11 = 0x87;
inline constexpr unsigned char shift_f12 = 0x88;
inline constexpr unsigned char ctrl_f11 = 0x89;
inline constexpr unsigned char ctrl_f12 = 0x8A;
inline constexpr unsigned char alt_f11 = 0x8B;
inline constexpr unsigned char alt_f12 = 0x8C;
inline constexpr unsigned char ctrl_up = 0x8D;
inline constexpr unsigned char ctrl_down = 0x91;
inline constexpr unsigned char ctrl_insert = 0x92;
inline constexpr unsigned char ctrl_del = 0x93;
inline constexpr unsigned char alt_home = 0x97;
inline constexpr unsigned char alt_up = 0x98;
inline constexpr unsigned char alt_page_up = 0x99;
inline constexpr unsigned char alt_left = 0x9B;
inline constexpr unsigned char alt_right = 0x9D;
inline constexpr unsigned char alt_end = 0x9F;
inline constexpr unsigned char alt_down = 0xA0;
inline constexpr unsigned char alt_page_down = 0xA1;
inline constexpr unsigned char alt_insert = 0xA2;
inline constexpr unsigned char alt_del = 0xA3;
}  // namespace scan

struct Key {
  KeyKind kind = KeyKind::unknown;
  // The character code (1-255) of a key that has one: Enter 13, Backspace 8,
  // Tab 9, Esc 27, Ctrl+C 3...; 0 for a key without one.
  unsigned char character = 0;
  // The PC scan code of a key without a character code; 0 for the others and
  // for unknown keys.
  unsigned char scan = 0;
  // 1-12 for a function key, 0 otherwise.
  int function = 0;

  bool operator==(const Key&) const = default;
};

// A key as a console that reports keys rather than bytes gives it: the
// keyboard's own scan code (the PC's set 1, as the key's record carries it),
// the character it types, and the modifiers held.
struct KeyStroke {
  unsigned char scan = 0;       // 0: not known
  unsigned char character = 0;  // the byte of the character typed; 0: none
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The key of a stroke, as the PC's keyboard handler makes it: the function,
// cursor and editing keys and Alt with a key take their codes from the key
// and the modifiers, whatever character the keyboard's layout puts on the
// key; other keys are the character they type. A stroke with neither a
// known key nor a character is an unknown key.
Key key_from_stroke(const KeyStroke& stroke);

// The key that one byte gives when it stands alone (not inside an escape
// sequence): DEL and BS are Backspace, CR Enter, LF Ctrl+J, NUL Ctrl+2.
// Byte 27 gives Esc.
Key key_from_byte(unsigned char byte);

// Incremental decoder of terminal input. Feed it bytes one at a time; each
// byte completes zero or more keys. A byte that starts or continues an escape
// sequence completes none until the sequence is complete; when the terminal
// sends nothing more for a short while call timeout(), which turns a lone Esc
// into the Esc key and a cut-off sequence into one unknown key.
// A complete sequence that is not known is one unknown key, never a run of
// stray characters.
class KeyDecoder {
 public:
  std::vector<Key> feed(unsigned char byte);
  std::vector<Key> timeout();
  // True while a sequence has begun and is not complete.
  bool pending() const { return state_ != State::ground; }
  void reset();

 private:
  enum class State { ground, escape, csi, linux_function, ss3 };

  void feed_into(unsigned char byte, std::vector<Key>& keys);
  Key finish_csi(unsigned char final_byte) const;
  Key finish_ss3(unsigned char final_byte) const;

  State state_ = State::ground;
  // Parameter and intermediate bytes of the sequence so far (bounded).
  std::vector<unsigned char> params_;
  bool params_overflow_ = false;
};

}  // namespace breltomi::text
