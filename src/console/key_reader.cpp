#include "console/key_reader.h"

#include <vector>

namespace breltomi::console {

using text::Key;
using text::KeyKind;

namespace {

// How long to wait for the rest of an escape sequence: long enough for a
// sequence the terminal sends in one write, short enough that a lone Esc does
// not feel late.
constexpr int escape_timeout_ms = 50;
// Typed-ahead bytes dropped at most in one discard, so that a flood of input
// cannot keep it busy for ever.
constexpr int max_discard = 1 << 16;

}  // namespace

KeyResult KeyReader::read(int timeout_ms) {
  if (!ready_.empty()) {
    Key key = ready_.front();
    ready_.pop_front();
    return {KeyStatus::key, key};
  }
  return terminal_.input_is_console() ? read_console(timeout_ms) : read_redirected(timeout_ms);
}

// What is printed is shown before each key is taken from a terminal (so that
// the echo of one key is out before the next is read, also into a pipe), and
// before more of a redirected input is asked of the system.
platform::ReadResult KeyReader::read_byte(int timeout_ms) {
  if (timeout_ms != 0 && (terminal_.input_is_console() || !terminal_.input_buffered())) {
    before_wait_.before_wait();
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
    if (r.byte == '\n') return {KeyStatus::key, Key{KeyKind::enter, r.byte, 0, 0}};
    return {KeyStatus::key, text::key_from_byte(r.byte)};
  }
}

KeyResult KeyReader::read_console(int timeout_ms) {
  for (;;) {
    bool in_sequence = decoder_.pending();
    platform::ReadResult r = read_byte(in_sequence ? escape_timeout_ms : timeout_ms);
    if (r.status == platform::ReadStatus::changed) return {KeyStatus::changed, {}};
    std::vector<Key> keys;
    if (r.status == platform::ReadStatus::key) {
      const platform::KeyStroke& k = r.key;
      keys.push_back(text::key_from_stroke({k.scan, k.character, k.shift, k.ctrl, k.alt}));
    } else if (r.status == platform::ReadStatus::byte) {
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
  for (int i = 0; i < max_discard; ++i) {
    const platform::ReadStatus status = terminal_.read_byte(0).status;
    // A change is left for whoever takes the changes.
    if (status != platform::ReadStatus::byte && status != platform::ReadStatus::key &&
        status != platform::ReadStatus::changed) {
      break;
    }
  }
}

}  // namespace breltomi::console
