// When what is printed leaves the program: at a terminal's end of line, when a
// few KiB are held, before each key is read; and what happens when standard
// output takes no more.

#include "console/screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/errors.h"
#include "console/input.h"
#include "console/print.h"
#include "support/console_run.h"
#include "support/fake_terminal.h"
#include "support/rendered_screen.h"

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
    const std::unique_ptr<platform::FileSystem> files = platform::system_files();
    tests::RecordingClock clock;
    Console console(terminal, *files, clock);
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
  const std::unique_ptr<platform::FileSystem> files = platform::system_files();
  tests::RecordingClock clock;
  Console console(terminal, *files, clock);
  input_number(console, " 1,1", true, true);
  // Reads of "1", "2", "3", Enter: each saw the echo of all the keys before it.
  EXPECT_EQ(terminal.written_at_reads, (std::vector<std::size_t>{6, 7, 8, 9}));
}

// A run at a terminal that is told, after `keys_before` keys, of `change` to
// `size`: the program's bytes rendered on an emulator that meanwhile gets
// `meanwhile` (another program's output) and the new size, then the rest.
// `history` lines ("line 1", "line 2", ...) come before the first prompt.
struct ChangedRun {
  ChangedRun(const std::string& keys, std::size_t keys_before, platform::TerminalChanges change,
             platform::ScreenSize size, const std::string& meanwhile, int history = 0)
      : run(keys, true), view(25, 80, false) {
    run.terminal.scripted_changes.push_back({keys_before, change, size, 0});
    clear_screen(run.console);
    for (int line = 1; line <= history; ++line) {
      print_text(run.console, PrintTarget::screen, "line " + std::to_string(line),
                 PrintSep::end_of_line);
    }
    print_text(run.console, PrintTarget::screen, "Input 3x3 matrix row by row",
               PrintSep::end_of_line);
    run.ends([&] { input_number(run.console, " 1,1", true, true); });
    run.console.screen.flush();
    const std::string& out = run.terminal.output;
    const std::size_t at = run.terminal.scripted_changes.front().output_at;
    view.write(out.substr(0, at));
    view.write(meanwhile);
    view.resize(size.rows, size.columns);
    view.write(out.substr(at));
  }

  tests::ConsoleRun run;
  tests::RenderedScreen view;
};

const platform::TerminalChanges continued{false, true};
const platform::TerminalChanges resized{true, false};
const platform::TerminalChanges resized_and_continued{true, true};

// What a shell writes while the program is stopped: its lines, its own
// scroll region, a cleared screen bottom.
const std::string shell_lines =
    "\x1b[r\r\n[1]+  Stopped    breltomi\r\n$ ls\r\nE.TXT\r\n$ fg\r\nbreltomi\r\n";

TEST(Repaint, AfterAContinueTheScreenShowsOnlyWhatTheProgramPrinted) {
  // "12", the stop, then "3" and Enter.
  ChangedRun r(
      "12"
      "3\r",
      2, continued, {25, 80}, shell_lines);
  EXPECT_EQ(r.view.row(0), "Input 3x3 matrix row by row") << r.view.text();
  EXPECT_EQ(r.view.row(1), " 1,1? 123");
  for (int row = 2; row < 25; ++row) EXPECT_EQ(r.view.row(row), "") << r.view.text();
  EXPECT_EQ(r.view.cursor(), (tests::CursorPosition{1, 9}));
}

TEST(Repaint, AResizeAndAContinueTogetherRepaintAtTheNewSize) {
  ChangedRun r(
      "12"
      "3\r",
      2, resized_and_continued, {30, 40}, shell_lines);
  EXPECT_EQ(r.view.row(1), " 1,1? 123") << r.view.text();
  EXPECT_EQ(r.view.find_row("Stopped"), -1) << r.view.text();
  // The text window is every row but the new bottom one: a line feed on its
  // last row scrolls it.
  EXPECT_NE(r.run.terminal.output.find("\x1b[1;29r"), std::string::npos);
}

// With more lines printed than the window holds, a repaint shows the last
// ones that fit in every row but the bottom one, from the top row down to the
// entry being typed, the cursor after it.
struct HistoryCase {
  const char* name;
  platform::TerminalChanges change;
  platform::ScreenSize size;
};

void PrintTo(const HistoryCase& c, std::ostream* out) {
  *out << c.name;
}

class RepaintHistory : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(RepaintHistory, FillsTheWindowFromItsTopRow) {
  const HistoryCase& c = GetParam();
  ChangedRun r("12\r", 2, c.change, c.size, c.change.continued ? shell_lines : "", 40);
  std::vector<std::string> lines;
  for (int line = 1; line <= 40; ++line) lines.push_back("line " + std::to_string(line));
  lines.push_back("Input 3x3 matrix row by row");
  lines.push_back(" 1,1? 12");
  const int window = c.size.rows - 1;
  for (int row = 0; row < window; ++row) {
    EXPECT_EQ(r.view.row(row), lines[lines.size() - static_cast<std::size_t>(window - row)])
        << "row " << row << "\n"
        << r.view.text();
  }
  EXPECT_EQ(r.view.row(window), "");
  EXPECT_EQ(r.view.cursor(), (tests::CursorPosition{window - 1, 8}));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RepaintHistory,
    ::testing::Values(HistoryCase{"Continued", continued, {25, 80}},
                      HistoryCase{"Taller", resized, {30, 80}},
                      HistoryCase{"Shorter", resized, {20, 80}},
                      HistoryCase{"ShorterAndContinued", resized_and_continued, {12, 80}}),
    [](const auto& p) { return std::string(p.param.name); });

// A 100-character entry typed at 80 columns, the window narrowed: the entry
// is shown once, folded at the new width, after its prompt, the cursor after
// its last character; the key label line is cut to the width.
TEST(Repaint, ANarrowerWindowShowsTheEntryOnceFoldedAndTheLabelsCut) {
  std::string digits;
  for (int i = 0; i < 10; ++i) digits += "1234567890";
  ChangedRun r("\x14" + digits + "\r", 101, resized, {25, 60}, "");
  EXPECT_EQ(r.view.row(0), "Input 3x3 matrix row by row") << r.view.text();
  EXPECT_EQ(r.view.row(1), " 1,1? " + digits.substr(0, 54));
  EXPECT_EQ(r.view.row(2), digits.substr(54, 20));
  EXPECT_EQ(r.view.row(3), digits.substr(74));
  for (int row = 4; row < 24; ++row) EXPECT_EQ(r.view.row(row), "") << r.view.text();
  EXPECT_EQ(r.view.row(24), "1       2       3       4       5       6       7       8");
  EXPECT_EQ(r.view.cursor(), (tests::CursorPosition{3, 26}));
}

}  // namespace
}  // namespace breltomi::console
