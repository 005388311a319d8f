#pragma once
// The terminal of a page: a terminal widget on the page's thread, and the
// program on a Web Worker of its own.
//
// Keys come as the bytes a Linux terminal sends in raw mode (Enter as CR,
// Backspace as DEL, the cursor and function keys as VT sequences), through a
// ring in the program's shared memory that the page writes and the program
// reads; the page also writes the terminal's size there and counts its
// resizes. The program sleeps on the ring's counter with Atomics.wait, woken
// by the page's Atomics.notify, so a wait for a key takes no processor. Output
// bytes go to the widget, which speaks the same VT sequences as a Linux
// terminal, through a call on the page's thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/terminal.h"

namespace breltomi::platform {

// The ring as the page sees it: 32-bit words, then the bytes. The page finds
// it at breltomi_key_ring() and keeps to this layout (web/terminal.js).
struct KeyRing {
  static constexpr std::size_t capacity = 4096;

  // Bumped by the page after each key and each resize; the program sleeps on it.
  std::atomic<std::uint32_t> wake{0};
  // Bytes written by the page, and taken by the program, ever.
  std::atomic<std::uint32_t> written{0};
  std::atomic<std::uint32_t> taken{0};
  std::atomic<std::uint32_t> resizes{0};
  // 0 until the page has said.
  std::atomic<std::uint32_t> rows{0};
  std::atomic<std::uint32_t> columns{0};
  std::atomic<std::uint32_t> reserved[2]{};
  unsigned char bytes[capacity]{};
};

class WebTerminal final : public Terminal {
 public:
  explicit WebTerminal(KeyRing& ring);
  // Gives the widget back its whole screen scrolling and a visible cursor.
  ~WebTerminal() override;
  WebTerminal(const WebTerminal&) = delete;
  WebTerminal& operator=(const WebTerminal&) = delete;

  bool input_is_console() const override { return true; }
  bool output_is_console() const override { return true; }
  std::optional<OutputFailure> write(std::string_view bytes) override;
  void write_error_line(std::string_view line) override;
  ReadResult read_byte(int timeout_ms) override;
  bool wait_readable(int timeout_ms) override;
  TerminalChanges take_changes() override;
  ScreenSize size() const override;
  void set_label_row(bool shown) override { label_row_ = shown; }

 private:
  enum class Wait { byte, changed, timeout };
  // Sleeps until a byte is waiting, the terminal is resized, or timeout_ms
  // passes (< 0: no limit, 0: only looks).
  Wait wait(int timeout_ms);

  KeyRing& ring_;
  std::uint32_t resizes_seen_;
  TerminalChanges changes_;
  bool label_row_ = false;
};

// The ring the page writes the keys into: one for the process.
KeyRing& key_ring();

}  // namespace breltomi::platform
