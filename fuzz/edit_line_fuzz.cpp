// Key streams typed at a terminal into the nine-entry dialogue: whatever the
// bytes, every entry ends with a number or a new prompt, the line never
// passes 255 characters, and the screen column stays on the 80-column line.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "console/console.h"
#include "console/input.h"
#include "console/run_end.h"
#include "fuzz/no_files.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "support/recording_clock.h"

namespace {

using namespace breltomi;

// A terminal on both sides whose keyboard gives the fuzzer's bytes; a byte
// 0xFF stands for a pause long enough to end an escape sequence. After the
// last byte the keyboard is gone (end of input).
class KeyboardTerminal final : public platform::Terminal {
 public:
  explicit KeyboardTerminal(std::string keys) : keys_(keys.begin(), keys.end()) {}
  // Once the keys are used up the input counts as redirected, so the report
  // at its end skips the closing wait and its pause.
  bool input_is_console() const override { return !keys_.empty(); }
  bool output_is_console() const override { return true; }
  std::optional<platform::OutputFailure> write(std::string_view bytes) override {
    written_ += bytes.size();
    return std::nullopt;
  }
  void write_error_line(std::string_view) override {}
  platform::ReadResult read_byte(int timeout_ms) override {
    if (keys_.empty()) return {platform::ReadStatus::end, 0};
    if (static_cast<unsigned char>(keys_.front()) == 0xFF) {
      keys_.pop_front();
      if (timeout_ms >= 0) return {platform::ReadStatus::timeout, 0};
      return read_byte(timeout_ms);
    }
    unsigned char byte = static_cast<unsigned char>(keys_.front());
    keys_.pop_front();
    return {platform::ReadStatus::byte, byte};
  }
  bool wait_readable(int) override { return true; }
  platform::ScreenSize size() const override { return {25, 80}; }

 private:
  std::deque<char> keys_;
  std::size_t written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyboardTerminal terminal(std::string(reinterpret_cast<const char*>(data), size));
  fuzzing::NoFiles files;
  // A Ctrl+C ends the dialogue with the closing wait; its pause takes no time here.
  tests::RecordingClock clock;
  console::Console console(terminal, files, clock);
  console::run_until_end(console, nullptr, [&] {
    for (int entry = 0; entry < 9; ++entry) {
      console::input_number(console, " 1,1", true, entry % 3 != 2);
      const int column = console.screen.column();
      if (column < 0 || column > 80) std::abort();
    }
  });
  return 0;
}
