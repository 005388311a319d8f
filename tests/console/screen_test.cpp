// When what is printed leaves the program: at a terminal's end of line, when a
// few KiB are held, before each key is read; and what happens when standard
// output takes no more.

#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/errors.h"
#include "console/input.h"
#include "support/console_run.h"
#include "support/fake_terminal.h"

namespace breltomi::console {
namespace {

TEST(ScreenOutput, ALineReachesATerminalAtItsEndOfLine) {
  tests::FakeTerminal terminal("", true);
  Screen screen(terminal);
  screen.put("EIGENVALUES ARE");
  EXPECT_EQ(terminal.output, "");
  screen.end_of_line();
  EXPECT_EQ(terminal.output, "EIGENVALUES ARE\r\n");
}

TEST(ScreenOutput, ARedirectedOutputIsSentWheneverItsBlockFills) {
  tests::FakeTerminal terminal("", false);
  Screen screen(terminal);
  const std::string line(70, 'x');
  std::size_t printed = 0;
  while (printed < 3 * Screen::output_block) {
    screen.put(line);
    screen.end_of_line();
    printed += line.size() + 2;
    // Never more than a block held back.
    EXPECT_LT(printed - terminal.output.size(), Screen::output_block) << printed;
  }
  EXPECT_GE(terminal.writes, 3);
  screen.flush();
  EXPECT_EQ(terminal.output.size(), printed);
}

TEST(ScreenOutput, AFailedWriteEndsTheRunAndNothingMoreIsSent) {
  tests::FakeTerminal terminal("", false);
  terminal.room = 5;
  Screen screen(terminal);
  screen.put("abcdefgh");
  try {
    screen.flush();
    ADD_FAILURE() << "the run went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.cause, RunEnd::Cause::output_lost);
    EXPECT_EQ(end.reason, "No space left on device");
  }
  const int writes = terminal.writes;
  screen.put("more");
  screen.end_of_line();
  screen.flush();
  EXPECT_EQ(terminal.writes, writes);
}

// Keys typed at a terminal while the output goes into a pipe: the pipe gets
// each key's echo, as plain bytes, before the next key is read.
struct PlainEchoCase {
  const char* what;
  std::string keys;
  std::string bytes;  // the echo after the prompt
};

TEST(PlainEcho, EachKeyReachesThePipeBeforeTheNextIsRead) {
  const PlainEchoCase cases[] = {
      {"typed", "12\r", "12"},
      {"Backspace",
       "12\x7f"
       "3\r",
       "12\b \b3"},
      {"overwriting after Left", "12\x1b[D3\r", "12\b3"},
      {"inserting at the start", "12\x1b[H\x1b[2~9\r", "12\b\b912\b\b12"},
      {"Esc", "123\x1b\x1b[A4\r", "123\b\b\b   \b\b\b4"},
  };
  for (const PlainEchoCase& c : cases) {
    tests::FakeTerminal terminal(c.keys, true, false);
    platform::PosixFileSystem files;
    tests::RecordingClock clock;
    Console console(terminal, files, clock);
    input_number(console, " 1,1", true, true);
    console.screen.flush();
    EXPECT_EQ(terminal.output, " 1,1? " + c.bytes) << c.what;
    // At every read the prompt and the echo of the keys so far were out: the
    // output only grows from read to read, and the first read already saw
    // the prompt.
    ASSERT_FALSE(terminal.written_at_reads.empty()) << c.what;
    EXPECT_EQ(terminal.written_at_reads.front(), 6u) << c.what;
  }
}

TEST(PlainEcho, TheEchoOfAKeyIsOutBeforeTheNextKey) {
  tests::FakeTerminal terminal("123\r", true, false);
  platform::PosixFileSystem files;
  tests::RecordingClock clock;
  Console console(terminal, files, clock);
  input_number(console, " 1,1", true, true);
  // Reads of "1", "2", "3", Enter: each saw the echo of all the keys before it.
  EXPECT_EQ(terminal.written_at_reads, (std::vector<std::size_t>{6, 7, 8, 9}));
}

}  // namespace
}  // namespace breltomi::console
