#include "platform/web/web_terminal.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <chrono>
#include <cmath>
#include <string>

#include "platform/standard_streams.h"
#include "platform/terminal_sequences.h"

namespace breltomi::platform {
namespace {

using Clock = std::chrono::steady_clock;

constinit KeyRing page_keys;

// Hands the bytes to the page's `terminalOutput`, on the page's thread, and
// returns once it has them (a copy: the widget parses them later).
void send_to_page(const char* data, std::size_t size) {
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
  MAIN_THREAD_EM_ASM({ Module["terminalOutput"](HEAPU8.slice($0, $0 + $1)); }, data, size);
#pragma clang diagnostic pop
}

}  // namespace

WebTerminal::WebTerminal(KeyRing& ring)
    : ring_(ring), resizes_seen_(ring.resizes.load(std::memory_order_acquire)) {}

WebTerminal::~WebTerminal() {
  const std::string_view back = label_row_ ? std::string_view(vt::give_back_clearing_bottom_row)
                                           : std::string_view(vt::give_back);
  send_to_page(back.data(), back.size());
}

std::optional<OutputFailure> WebTerminal::write(std::string_view bytes) {
  if (!bytes.empty()) send_to_page(bytes.data(), bytes.size());
  return std::nullopt;
}

// The developer's console of the page, through the C library's standard error.
void WebTerminal::write_error_line(std::string_view line) {
  write_standard_error_line(line);
}

WebTerminal::Wait WebTerminal::wait(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Read before looking, so that a key or a resize after the look ends the sleep.
    const std::uint32_t seen = ring_.wake.load(std::memory_order_acquire);
    if (ring_.written.load(std::memory_order_acquire) !=
        ring_.taken.load(std::memory_order_relaxed)) {
      return Wait::byte;
    }
    const std::uint32_t resizes = ring_.resizes.load(std::memory_order_acquire);
    if (resizes != resizes_seen_) {
      resizes_seen_ = resizes;
      changes_.resized = true;
      return Wait::changed;
    }
    if (timeout_ms == 0) return Wait::timeout;
    double wait_ms = INFINITY;
    if (timeout_ms > 0) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return Wait::timeout;
      wait_ms = std::chrono::duration<double, std::milli>(left).count();
    }
    emscripten_futex_wait(&ring_.wake, seen, wait_ms);
  }
}

ReadResult WebTerminal::read_byte(int timeout_ms) {
  // A change seen by wait_readable() and not taken yet ends a wait at once.
  if (timeout_ms != 0 && changes_.any()) return {ReadStatus::changed, 0};
  switch (wait(timeout_ms)) {
    case Wait::timeout:
      return {ReadStatus::timeout, 0};
    case Wait::changed:
      return {ReadStatus::changed, 0};
    case Wait::byte:
      break;
  }
  const std::uint32_t taken = ring_.taken.load(std::memory_order_relaxed);
  const unsigned char byte = ring_.bytes[taken % KeyRing::capacity];
  // The page may write over the byte once it sees it taken.
  ring_.taken.store(taken + 1, std::memory_order_release);
  return {ReadStatus::byte, byte};
}

bool WebTerminal::wait_readable(int timeout_ms) {
  if (timeout_ms != 0 && changes_.any()) return true;
  return wait(timeout_ms) != Wait::timeout;
}

TerminalChanges WebTerminal::take_changes() {
  if (ring_.resizes.load(std::memory_order_acquire) != resizes_seen_) {
    resizes_seen_ = ring_.resizes.load(std::memory_order_acquire);
    changes_.resized = true;
  }
  const TerminalChanges changes = changes_;
  changes_ = {};
  return changes;
}

ScreenSize WebTerminal::size() const {
  const int rows = static_cast<int>(ring_.rows.load(std::memory_order_acquire));
  const int columns = static_cast<int>(ring_.columns.load(std::memory_order_acquire));
  if (rows > 0 && columns > 0) return {rows, columns};
  return {};
}

KeyRing& key_ring() {
  return page_keys;
}

std::unique_ptr<Terminal> system_terminal(const StandardStreams& /*streams*/) {
  return std::make_unique<WebTerminal>(key_ring());
}

}  // namespace breltomi::platform

// Where the page finds the ring.
extern "C" EMSCRIPTEN_KEEPALIVE breltomi::platform::KeyRing* breltomi_key_ring() {
  return &breltomi::platform::key_ring();
}
