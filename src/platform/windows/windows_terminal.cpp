#include "platform/windows/windows_terminal.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/standard_streams.h"
#include "platform/windows/console_state.h"
#include "platform/windows/system_words.h"

namespace breltomi::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A redirected input is taken this many bytes at a time.
constexpr std::size_t input_block = 64 * 1024;
// How often a redirected pipe is looked at while a read waits with a timeout.
constexpr DWORD pipe_look_ms = 5;

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// Milliseconds left until `deadline` for a wait of `timeout_ms` (< 0: for ever).
DWORD left_of(int timeout_ms, Clock::time_point deadline) {
  if (timeout_ms < 0) return INFINITE;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

// Keys that change the modifiers or the locks, and nothing else.
bool modifier_only(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

void add_utf8(char32_t c, std::deque<ReadResult>& out) {
  char bytes[4];
  int count = 0;
  if (c < 0x800) {
    bytes[count++] = static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    bytes[count++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    bytes[count++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[count++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
  for (int i = 0; i < count; ++i) {
    out.push_back({ReadStatus::byte, static_cast<unsigned char>(bytes[i]), {}});
  }
}

// Where a UTF-8 text can be cut without splitting a character: the length
// of what is whole, leaving a started character's bytes at the end.
std::size_t whole_characters(std::string_view text) {
  std::size_t end = text.size();
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) != 0x80) {
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (length > back) end = text.size() - back;
      break;
    }
  }
  return end;
}

}  // namespace

WindowsTerminal::WindowsTerminal(bool output_closed)
    : in_(::GetStdHandle(STD_INPUT_HANDLE)),
      out_(::GetStdHandle(STD_OUTPUT_HANDLE)),
      input_console_(is_console(in_)),
      output_console_(is_console(out_)),
      output_closed_(output_closed) {
  if (!input_console_) {
    block_ = std::make_unique_for_overwrite<unsigned char[]>(input_block);
    input_pipe_ = ::GetFileType(in_) == FILE_TYPE_PIPE;
  }
  save_console_state();
  install_end_handlers();
  enter_run_modes();
}

WindowsTerminal::~WindowsTerminal() {
  restore();
}

void WindowsTerminal::restore() {
  restore_console_state();
}

std::optional<OutputFailure> WindowsTerminal::write(std::string_view bytes) {
  if (output_closed_) return OutputFailure{system_words(ERROR_INVALID_HANDLE)};
  if (output_console_) return write_console(bytes);
  return write_standard_output(bytes, false);
}

// As UTF-16, which every console takes, whatever its code page: a character
// split between two writes is kept until its rest comes; bytes that are not
// UTF-8 show as the replacement character.
std::optional<OutputFailure> WindowsTerminal::write_console(std::string_view bytes) {
  std::string text = unfinished_;
  text.append(bytes);
  const std::size_t whole = whole_characters(text);
  unfinished_ = text.substr(whole);
  text.resize(whole);
  if (text.empty()) return std::nullopt;
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD written = 0;
    if (!::WriteConsoleW(out_, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr)) {
      return OutputFailure{system_words(::GetLastError())};
    }
    if (written == 0) return OutputFailure{system_words(ERROR_WRITE_FAULT)};
    rest.remove_prefix(written);
  }
  return std::nullopt;
}

void WindowsTerminal::write_error_line(std::string_view line) {
  write_standard_error_line(line);
}

ReadResult WindowsTerminal::read_byte(int timeout_ms) {
  // A change seen by wait_readable() and not taken yet ends a wait at once.
  if (timeout_ms != 0 && changes_.any()) return {ReadStatus::changed, 0, {}};
  if (!ready_.empty()) {
    const ReadResult r = ready_.front();
    ready_.pop_front();
    return r;
  }
  return input_console_ ? read_console(timeout_ms) : read_redirected(timeout_ms);
}

// A record may give nothing yet (the first half of a character beyond the
// 16-bit range): the read goes on to the next.
ReadResult WindowsTerminal::read_console(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const int left = timeout_ms < 0 ? -1 : static_cast<int>(left_of(timeout_ms, deadline));
    switch (wait_for_key_record(left)) {
      case Wait::timeout:
        return {ReadStatus::timeout, 0, {}};
      case Wait::changed:
        return {ReadStatus::changed, 0, {}};
      case Wait::failed:
        return {ReadStatus::end, 0, {}};
      case Wait::ready:
        break;
    }
    if (!take_record()) return {ReadStatus::end, 0, {}};
    if (!ready_.empty()) {
      const ReadResult r = ready_.front();
      ready_.pop_front();
      return r;
    }
  }
}

WindowsTerminal::Wait WindowsTerminal::wait_for_key_record(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const DWORD woke = ::WaitForSingleObject(in_, left_of(timeout_ms, deadline));
    if (woke == WAIT_TIMEOUT) return Wait::timeout;
    if (woke != WAIT_OBJECT_0) return Wait::failed;
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!::PeekConsoleInputW(in_, &record, 1, &count)) return Wait::failed;
    if (count == 0) continue;
    const bool key = record.EventType == KEY_EVENT;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    // A key pressed, or Alt let go after a character typed as its code on
    // the keypad.
    const bool gives_key =
        key && ((k.bKeyDown && !modifier_only(k.wVirtualKeyCode)) ||
                (!k.bKeyDown && k.wVirtualKeyCode == VK_MENU && k.uChar.UnicodeChar != 0));
    if (gives_key) return Wait::ready;
    if (!take_record()) return Wait::failed;
    if (changes_.any()) return Wait::changed;
  }
}

bool WindowsTerminal::take_record() {
  INPUT_RECORD record{};
  DWORD count = 0;
  if (!::ReadConsoleInputW(in_, &record, 1, &count) || count == 0) return false;
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    changes_.resized = true;
    return true;
  }
  if (record.EventType != KEY_EVENT) return true;
  const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
  const bool alt_code = !k.bKeyDown && k.wVirtualKeyCode == VK_MENU && k.uChar.UnicodeChar != 0;
  if ((!k.bKeyDown || modifier_only(k.wVirtualKeyCode)) && !alt_code) return true;
  const wchar_t c = k.uChar.UnicodeChar;
  if (c >= 0xD800 && c < 0xDC00) {
    high_surrogate_ = c;
    return true;
  }
  const DWORD state = k.dwControlKeyState;
  KeyStroke stroke;
  stroke.scan = alt_code ? 0 : static_cast<unsigned char>(k.wVirtualScanCode);
  stroke.shift = (state & SHIFT_PRESSED) != 0;
  stroke.ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0 && !alt_code;
  stroke.alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0 && !alt_code;
  const int repeats = std::max<int>(1, k.wRepeatCount);
  for (int i = 0; i < repeats; ++i) {
    if (c >= 0xDC00 && c < 0xE000 && high_surrogate_ != 0) {
      add_utf8(0x10000 + ((char32_t{high_surrogate_} - 0xD800) << 10) + (c - 0xDC00), ready_);
    } else if (c >= 0x80) {
      add_utf8(c, ready_);
    } else {
      stroke.character = static_cast<unsigned char>(c);
      ready_.push_back({ReadStatus::key, 0, stroke});
    }
  }
  high_surrogate_ = 0;
  return true;
}

ReadResult WindowsTerminal::read_redirected(int timeout_ms) {
  if (next_ < filled_) return {ReadStatus::byte, block_[next_++], {}};
  if (timeout_ms >= 0 && !redirected_ready(timeout_ms)) return {ReadStatus::timeout, 0, {}};
  DWORD count = 0;
  // A pipe whose writer has gone, or any failure, ends the input.
  if (!::ReadFile(in_, block_.get(), static_cast<DWORD>(input_block), &count, nullptr) ||
      count == 0) {
    return {ReadStatus::end, 0, {}};
  }
  filled_ = count;
  next_ = 1;
  return {ReadStatus::byte, block_[0], {}};
}

// Whether a read of the redirected input would not wait: a pipe that holds
// bytes or has ended; a file or device always.
bool WindowsTerminal::redirected_ready(int timeout_ms) {
  if (next_ < filled_ || !input_pipe_) return true;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    DWORD available = 0;
    if (!::PeekNamedPipe(in_, nullptr, 0, nullptr, &available, nullptr) || available > 0) {
      return true;
    }
    const DWORD left = left_of(timeout_ms, deadline);
    if (left == 0) return false;
    ::Sleep(std::min(left, pipe_look_ms));
  }
}

bool WindowsTerminal::wait_readable(int timeout_ms) {
  if (!ready_.empty() || changes_.any()) return true;
  if (!input_console_) return redirected_ready(timeout_ms);
  return wait_for_key_record(timeout_ms) != Wait::timeout;
}

TerminalChanges WindowsTerminal::take_changes() {
  const TerminalChanges changes = changes_;
  changes_ = {};
  return changes;
}

void WindowsTerminal::set_label_row(bool shown) {
  if (output_console_) set_label_row_shown(shown);
}

// The window's rows and columns, not the buffer's.
ScreenSize WindowsTerminal::size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (output_console_ && ::GetConsoleScreenBufferInfo(out_, &info)) {
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows > 0 && columns > 0) return {rows, columns};
  }
  return {};
}

std::unique_ptr<Terminal> system_terminal(const StandardStreams& streams) {
  return std::make_unique<WindowsTerminal>(streams.output_closed);
}

}  // namespace breltomi::platform
