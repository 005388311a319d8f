#include "platform/windows/console_state.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <exception>

#include "platform/terminal_sequences.h"

namespace breltomi::platform {
namespace {

struct SavedState {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  UINT input_code_page = 0;
  UINT output_code_page = 0;
  bool input_is_console = false;
  bool output_is_console = false;
};

SavedState saved;
// Set while `saved` holds a state that has not been given back yet.
std::atomic<bool> armed{false};
std::atomic<bool> label_row_shown{false};
std::terminate_handler previous_terminate = nullptr;
bool handlers_installed = false;

void write_console(const char* bytes, std::size_t count) {
  DWORD written = 0;
  ::WriteFile(saved.output, bytes, static_cast<DWORD>(count), &written, nullptr);
}

// Ctrl+C as the console reports it when it is typed.
void put_ctrl_c_key() {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  key.bKeyDown = TRUE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = 'C';
  key.wVirtualScanCode = 0x2E;
  key.uChar.UnicodeChar = 3;
  key.dwControlKeyState = LEFT_CTRL_PRESSED;
  DWORD written = 0;
  ::WriteConsoleInputW(saved.input, &record, 1, &written);
}

BOOL WINAPI control_handler(DWORD event) {
  return on_console_control(event) ? TRUE : FALSE;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
  restore_console_state();
  return EXCEPTION_CONTINUE_SEARCH;
}

void on_exit() {
  restore_console_state();
}

void on_terminate() {
  restore_console_state();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace

void save_console_state() {
  if (armed.load()) return;
  saved = SavedState{};
  saved.input = ::GetStdHandle(STD_INPUT_HANDLE);
  saved.output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  saved.input_is_console = ::GetConsoleMode(saved.input, &saved.input_mode) != 0;
  saved.output_is_console = ::GetConsoleMode(saved.output, &saved.output_mode) != 0;
  saved.input_code_page = ::GetConsoleCP();
  saved.output_code_page = ::GetConsoleOutputCP();
  armed.store(true);
}

void enter_run_modes() {
  if (saved.input_is_console) {
    // Without processed, line and echo input: keys as they come, Ctrl+C
    // among them. Quick edit (selecting with the mouse) stays as it was.
    const DWORD quick_edit = saved.input_mode & ENABLE_QUICK_EDIT_MODE;
    ::SetConsoleMode(saved.input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | quick_edit);
    ::SetConsoleCP(CP_UTF8);
    // A look at the input before anything is shown: Wine's console takes a
    // terminal's input raw only after the first look, and till then the
    // terminal echoes keys typed ahead and turns their Enter into Ctrl+J.
    INPUT_RECORD record;
    DWORD count = 0;
    ::PeekConsoleInputW(saved.input, &record, 1, &count);
  }
  if (saved.output_is_console) {
    ::SetConsoleMode(saved.output,
                     saved.output_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                         ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN);
    ::SetConsoleOutputCP(CP_UTF8);
  }
}

void restore_console_state() noexcept {
  if (!armed.exchange(false)) return;
  // Written while the output still reads VT sequences.
  if (saved.output_is_console && label_row_shown.load()) {
    write_console(vt::give_back_clearing_bottom_row, sizeof vt::give_back_clearing_bottom_row - 1);
  } else if (saved.output_is_console) {
    write_console(vt::give_back, sizeof vt::give_back - 1);
  }
  if (saved.input_is_console) {
    ::SetConsoleMode(saved.input, saved.input_mode);
    ::SetConsoleCP(saved.input_code_page);
  }
  if (saved.output_is_console) {
    ::SetConsoleMode(saved.output, saved.output_mode);
    ::SetConsoleOutputCP(saved.output_code_page);
  }
}

void set_label_row_shown(bool shown) noexcept {
  label_row_shown.store(shown);
}

bool on_console_control(unsigned long event) noexcept {
  if (event == CTRL_C_EVENT && armed.load() && saved.input_is_console) {
    put_ctrl_c_key();
    return true;
  }
  // The next handler, the system's own, ends the process.
  restore_console_state();
  return false;
}

void install_end_handlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  ::SetConsoleCtrlHandler(control_handler, TRUE);
  ::SetUnhandledExceptionFilter(on_crash);
  std::atexit(on_exit);
  previous_terminate = std::set_terminate(on_terminate);
}

}  // namespace breltomi::platform
