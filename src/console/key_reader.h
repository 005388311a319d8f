#pragma once
// Reads keys from a Terminal: decoded on a console input, byte by byte on a
// redirected one.

#include <deque>

#include "console/key_decoder.h"
#include "platform/terminal.h"

namespace breltomi::console {

// `changed`: the terminal changed (platform::Terminal::take_changes) before a
// key was complete; what was read of a sequence so far is kept.
enum class KeyStatus { key, timeout, end, changed };

struct KeyResult {
  KeyStatus status = KeyStatus::end;
  Key key;
};

// Reads keys from a terminal. On a console input the bytes go through
// KeyDecoder, waiting a short while for the rest of an escape sequence. On a
// redirected input every byte is a key by itself (no escape decoding): CR
// ends an entry, an LF ends one too unless it follows a CR (then the pair is
// one end), which is why the reader keeps that state from one entry to the next.
class KeyReader {
 public:
  using BeforeWait = void (*)(void* context);

  explicit KeyReader(platform::Terminal& terminal) : terminal_(terminal) {}

  // Called before a read that has to wait, so that output still held
  // somewhere can be shown first; not called while bytes are waiting.
  void set_before_wait(BeforeWait before_wait, void* context) {
    before_wait_ = before_wait;
    before_wait_context_ = context;
  }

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
  BeforeWait before_wait_ = nullptr;
  void* before_wait_context_ = nullptr;
  KeyDecoder decoder_;
  std::deque<Key> ready_;
  bool after_cr_ = false;
};

}  // namespace breltomi::console
