#pragma once
// Reads keys from a Terminal: decoded on a console input, byte by byte on a
// redirected one.

#include <deque>

#include "console/before_wait.h"
#include "platform/terminal.h"
#include "text/key_decoder.h"

namespace breltomi::console {

// `changed`: the terminal changed (platform::Terminal::take_changes) before a
// key was complete; what was read of a sequence so far is kept.
enum class KeyStatus { key, timeout, end, changed };

struct KeyResult {
  KeyStatus status = KeyStatus::end;
  text::Key key;
};

// Reads keys from a terminal. On a console input the keys a console
// reports whole are decoded from their scan codes, and bytes go through
// KeyDecoder, waiting a short while for the rest of an escape sequence. On a
// redirected input every byte is a key by itself (no escape decoding): CR
// ends an entry, an LF ends one too unless it follows a CR (then the pair is
// one end), which is why the reader keeps that state from one entry to the next.
class KeyReader {
 public:
  // `before_wait` is told before every read from a terminal and before a
  // redirected input's next block is read, so that output still held
  // somewhere is shown first.
  KeyReader(platform::Terminal& terminal, BeforeWait& before_wait)
      : terminal_(terminal), before_wait_(before_wait) {}

  // Waits up to timeout_ms (< 0: as long as it takes, 0: only looks).
  KeyResult read(int timeout_ms);
  // Drops every key typed ahead: what is decoded and waiting, and every byte
  // the terminal has ready now.
  void discard_typed_ahead();

 private:
  KeyResult read_redirected(int timeout_ms);
  KeyResult read_console(int timeout_ms);
  platform::ReadResult read_byte(int timeout_ms);

  platform::Terminal& terminal_;
  BeforeWait& before_wait_;
  text::KeyDecoder decoder_;
  std::deque<text::Key> ready_;
  bool after_cr_ = false;
};

}  // namespace breltomi::console
