// The Windows console's records as the program reads them: built for
// Windows and run under Wine in a pseudo-terminal, where Wine gives the
// program a console (console_records_test.cpp starts it). The records are
// put into the console's input as a console puts them there, so that what
// Wine's terminal console cannot make (a new window size, a key's repeat
// count, a character beyond the 16-bit range, Alt with the keypad's digits)
// is read as on Windows.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/windows/console_state.h"
#include "platform/windows/windows_terminal.h"

namespace breltomi::platform {
namespace {

INPUT_RECORD key(bool down, WORD virtual_key, WORD scan, wchar_t character, DWORD state = 0,
                 WORD repeats = 1) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  KEY_EVENT_RECORD& k = record.Event.KeyEvent;
  k.bKeyDown = down ? TRUE : FALSE;
  k.wRepeatCount = repeats;
  k.wVirtualKeyCode = virtual_key;
  k.wVirtualScanCode = scan;
  k.uChar.UnicodeChar = character;
  k.dwControlKeyState = state;
  return record;
}

INPUT_RECORD new_size(short columns, short rows) {
  INPUT_RECORD record{};
  record.EventType = WINDOW_BUFFER_SIZE_EVENT;
  record.Event.WindowBufferSizeEvent.dwSize = {columns, rows};
  return record;
}

void put(const std::vector<INPUT_RECORD>& records) {
  DWORD written = 0;
  ASSERT_TRUE(::WriteConsoleInputW(::GetStdHandle(STD_INPUT_HANDLE), records.data(),
                                   static_cast<DWORD>(records.size()), &written));
  ASSERT_EQ(written, records.size());
}

// What the terminal reads until it has nothing more, as text: a key as
// "scan/character/modifiers", a byte as its value.
std::string read_all(Terminal& terminal) {
  std::string seen;
  for (;;) {
    const ReadResult r = terminal.read_byte(50);
    if (r.status == ReadStatus::key) {
      seen += "[" + std::to_string(r.key.scan) + "/" + std::to_string(r.key.character) + "/" +
              (r.key.shift ? "s" : "") + (r.key.ctrl ? "c" : "") + (r.key.alt ? "a" : "") + "]";
    } else if (r.status == ReadStatus::byte) {
      seen += "(" + std::to_string(r.byte) + ")";
    } else if (r.status == ReadStatus::changed) {
      seen += "<changed>";
      terminal.take_changes();
    } else {
      return seen;
    }
  }
}

class ConsoleRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ::FlushConsoleInputBuffer(::GetStdHandle(STD_INPUT_HANDLE));
    ASSERT_TRUE(terminal_.input_is_console()) << "the test needs a console";
  }
  WindowsTerminal terminal_;
};

TEST_F(ConsoleRecords, KeysComeWithTheirScanCodesOnlyWhenPressed) {
  put({key(true, VK_SHIFT, 0x2A, 0, SHIFT_PRESSED), key(true, 'A', 0x1E, L'A', SHIFT_PRESSED),
       key(false, 'A', 0x1E, L'A', SHIFT_PRESSED), key(false, VK_SHIFT, 0x2A, 0),
       key(true, VK_HOME, 0x47, 0, ENHANCED_KEY), key(false, VK_HOME, 0x47, 0, ENHANCED_KEY),
       key(true, VK_LEFT, 0x4B, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY),
       key(true, VK_F1, 0x3B, 0, LEFT_ALT_PRESSED), key(true, 'X', 0x2D, L'x', 0, 3)});
  EXPECT_EQ(read_all(terminal_), "[30/65/s][71/0/][75/0/c][59/0/a][45/120/][45/120/][45/120/]");
}

TEST_F(ConsoleRecords, CharactersBeyondAsciiComeAsTheirUtf8Bytes) {
  put({key(true, 0, 0, L'\u00e9'), key(true, 0, 0, 0xD83D), key(true, 0, 0, 0xDE00),
       // Alt+0223 on the keypad: the character comes as Alt is let go.
       key(true, VK_MENU, 0x38, 0, LEFT_ALT_PRESSED), key(false, VK_MENU, 0x38, L'\u00df')});
  EXPECT_EQ(read_all(terminal_), "(195)(169)(240)(159)(152)(128)(195)(159)");
}

TEST_F(ConsoleRecords, ANewWindowSizeIsAChangeTakenOnce) {
  put({key(true, '1', 0x02, L'1'), new_size(60, 20), key(true, '2', 0x03, L'2')});
  EXPECT_EQ(read_all(terminal_), "[2/49/]<changed>[3/50/]");
  put({new_size(70, 22)});
  EXPECT_TRUE(terminal_.wait_readable(50));
  EXPECT_TRUE(terminal_.take_changes().resized);
  EXPECT_FALSE(terminal_.take_changes().resized);
}

TEST_F(ConsoleRecords, AWaitLooksPastRecordsThatGiveNoKeyAndTakesNoKey) {
  put({key(false, 'A', 0x1E, L'a'), key(true, VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED)});
  EXPECT_FALSE(terminal_.wait_readable(50));
  put({key(true, 'B', 0x30, L'b')});
  EXPECT_TRUE(terminal_.wait_readable(50));
  EXPECT_EQ(read_all(terminal_), "[48/98/]");
}

TEST_F(ConsoleRecords, CtrlCSentAsAnEventIsReadAsTheKey) {
  EXPECT_TRUE(on_console_control(CTRL_C_EVENT));
  EXPECT_EQ(read_all(terminal_), "[46/3/c]");
}

TEST(ConsoleControl, CtrlBreakGivesTheConsoleBackAndEndsTheProcess) {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD input_before = 0;
  DWORD output_before = 0;
  ASSERT_TRUE(::GetConsoleMode(input, &input_before));
  ASSERT_TRUE(::GetConsoleMode(output, &output_before));
  WindowsTerminal terminal;
  DWORD during = 0;
  ::GetConsoleMode(input, &during);
  EXPECT_NE(during, input_before) << "the run's modes";
  // Not taken: the system's own handler then ends the process.
  EXPECT_FALSE(on_console_control(CTRL_BREAK_EVENT));
  DWORD input_after = 0;
  DWORD output_after = 0;
  ::GetConsoleMode(input, &input_after);
  ::GetConsoleMode(output, &output_after);
  EXPECT_EQ(input_after, input_before);
  EXPECT_EQ(output_after, output_before);
}

}  // namespace
}  // namespace breltomi::platform
