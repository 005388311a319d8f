/*
 * Feeds scripted keys to input_number and clear_screen and checks the value returned, the text
 * written and the column the console keeps. Redirected sessions compare the raw output, while most
 * console sessions draw it on an emulated screen first, since edits there are made with control
 * sequences. A rejected entry is asked for again, but a break or the end of the input ends the
 * run, which expect_end requires. The column matters because later output starts from it.
 */
#include "console/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/run_end.h"
#include "support/console_run.h"
#include "support/rendered_screen.h"

namespace breltomi::console {
namespace {

struct Session : tests::ConsoleRun {
  using ConsoleRun::ConsoleRun;

  // Calls `body`, which must end the run through fatal_error.
  template <class Body>
  void expect_end(Body body) {
    // Tests whether there is a status at all, not its value: a run that ended with 0 counts as
    // ended.
    if (!ends(body)) ADD_FAILURE() << "the run went on";
  }
};

// The matrix dialogue's three prompts of one row.
std::vector<double> input_row(Console& console, int row) {
  std::vector<double> values;
  for (int column = 1; column <= 3; ++column) {
    std::string prompt = " " + std::to_string(row) + "," + std::to_string(column);
    // Columns 1 and 2 keep the cursor on the line and column 3 ends it, so a row fills one line.
    // The "? " after the prompt comes from input_number, asked for by the first `true`.
    values.push_back(input_number(console, prompt, true, column != 3));
  }
  return values;
}

TEST(InputRedirected, RowOfThreeEntriesOnOneLine) {
  // The entries end in CR, LF and CR LF. The pair must count as one end, with no empty entry after
  // it.
  Session run("5\r7\n-2.5\r\n");
  EXPECT_EQ(input_row(run.console, 1), (std::vector<double>{5, 7, -2.5}));
  EXPECT_EQ(run.output(), " 1,1? 5 1,2? 7 1,3? -2.5\r\n");
  EXPECT_EQ(run.console.screen.column(), 0);
}

struct DialogueCase {
  const char* what;
  std::string input;
  // When false, a line break is written after the entry even if it is then rejected: "x" is
  // followed by two line breaks before "Redo from start" instead of one.
  bool stay_on_line;
  double value;
  std::string output;
};

TEST(InputRedirected, RejectedEntriesAndTheirAnswers) {
  // In "edited by keys" Esc drops everything before it, so only the 9 is left; redirected output
  // shows the finished entry, not the edits. That literal is split because the 9 is a hex digit
  // and would otherwise join the \x1b escape.
  const DialogueCase cases[] = {
      {"column 1", "x\r5\r", true, 5, " 1,1? x\r\nRedo from start\r\n 1,1? 5"},
      {"column 3", "x\r5\r", false, 5, " 1,1? x\r\n\r\nRedo from start\r\n 1,1? 5\r\n"},
      {"two numbers", "1,5\r2\r", true, 2, " 1,1? 1,5\r\nRedo from start\r\n 1,1? 2"},
      {"overflow", "1E999\r3\r", true, 3, " 1,1? 1E999\r\nOverflow\r\nRedo from start\r\n 1,1? 3"},
      {"type mismatch", "5.5%\r\n4\r\n", false, 4,
       " 1,1? 5.5%\r\n\r\nType mismatch\r\nRedo from start\r\n 1,1? 4\r\n"},
      {"empty line", "\r", true, 0, " 1,1? "},
      {"edited by keys",
       "12\b3\tx\x1b"
       "9\r",
       true, 9, " 1,1? 9"},
      {"LF alone ends", "8\n", true, 8, " 1,1? 8"},
  };
  for (const DialogueCase& c : cases) {
    Session run(c.input);
    EXPECT_EQ(input_number(run.console, " 1,1", true, c.stay_on_line), c.value) << c.what;
    EXPECT_EQ(run.output(), c.output) << c.what;
  }
}

TEST(InputRedirected, EndOfInputAndBreakEndTheRun) {
  {
    Session run("12");
    run.expect_end([&] { input_number(run.console, " 1,1", true, true); });
    // rfind from position 0 is a test for the start of the text. The rest of the report is not
    // compared.
    EXPECT_EQ(run.output().rfind(" 1,1? 12\r\nInput past end of file", 0), 0u) << run.output();
  }
  {
    Session run(
        "12\x03"
        "99\r");
    run.expect_end([&] { input_number(run.console, " 1,1", true, true); });
    EXPECT_EQ(run.output().rfind(" 1,1? 12*Break*", 0), 0u) << run.output();
  }
}

TEST(InputRedirected, AnyGarbageGetsAnAnswerAndTheColumnStaysRight) {
  std::string all_bytes;
  for (int b = 1; b < 256; ++b) {
    // CR and LF would end the entry early and 3 would break off the run, so they are left out.
    if (b != '\r' && b != '\n' && b != 3) all_bytes += static_cast<char>(b);
  }
  const std::string lines[] = {
      all_bytes, std::string(400, '9'), "&H",       "&",
      "-",       "1e99999999999999",    "..5",      "\x1b[A",
      "5 %",     "&HFFFFFFFFFF&",       "1D-99999", "\t\t\b\b\b\b\b",
  };
  for (const std::string& line : lines) {
    // The "7" answers the second prompt if the garbage is rejected. Garbage that is accepted
    // leaves it unread, so the value is only required to be finite.
    Session run(line + "\r7\r");
    double value = input_number(run.console, " 1,1", true, true);
    EXPECT_TRUE(std::isfinite(value));
    const std::string& out = run.output();
    std::size_t last_line = out.rfind("\r\n");
    // Counts the bytes after the last line break, taking off 2 for the break itself, or the whole
    // output if there is none. The column wraps at 256, so 300 bytes on one line would give 44.
    std::size_t since = last_line == std::string::npos ? out.size() : out.size() - last_line - 2;
    EXPECT_EQ(static_cast<std::size_t>(run.console.screen.column()), since % 256) << line;
  }
}

// A terminal emulator showing what the program wrote.
struct Rendered : tests::RenderedScreen {
  explicit Rendered(const std::string& bytes) : RenderedScreen(25, 80, false) { write(bytes); }
};

const std::string left_key = "\x1b[D", home_key = "\x1b[H", ins_key = "\x1b[2~";

TEST(InputOnTerminal, EditsAreShownInPlace) {
  // Two steps left put the cursor after the 3, and \x7f deletes it, leaving 1245 with the cursor
  // at column 8. The X printed there overwrites the 4 and moves the cursor to 9.
  Session run("12345" + left_key + left_key + "\x7f\r", true);
  EXPECT_EQ(input_number(run.console, " 1,1", true, true), 1245);
  // Enter inside the text: the next output starts at the cursor.
  run.console.screen.put('X');
  run.console.screen.flush();
  Rendered screen(run.output());
  EXPECT_EQ(screen.row(0), " 1,1? 12X5");
  EXPECT_EQ(screen.cursor(), (tests::CursorPosition{0, 9}));
}

struct WrapCase {
  const char* what;
  int prompt_length;
  std::string keys;
  bool stay_on_line;
  std::vector<std::string> rows;  // rows 0 to 3 after printing "Z"
  // May be 80, one past the last column, when an entry fills the line and stays on it.
  int column;                     // screen column before "Z"
};

TEST(InputOnTerminal, EntriesRunOverSeveralLines) {
  const std::string p70(70, 'P'), p75(75, 'P'), p80(80, 'P');
  // In the first case the 9 goes in front of twenty digits and pushes one more onto the second
  // row; the cursor is left at column 71, so Z overwrites the 1. In the last, five steps left
  // reach the start of the second row, where Delete turns 12345 into 2345 and Z covers the 2. An
  // exactly filled line must not leave an empty row before Z, whether or not the entry stays on
  // it.
  const WrapCase cases[] = {
      {"insert at the start",
       70,
       "12345678901234567890" + home_key + ins_key + "9\r",
       true,
       {p70 + "9Z23456789", "01234567890"},
       71},
      {"end of line after the whole entry",
       70,
       "12345678901234567890" + home_key + "\r",
       false,
       {p70 + "1234567890", "1234567890", "Z"},
       0},
      {"line filled exactly", 75, "12345\r", false, {p75 + "12345", "Z"}, 0},
      {"filled and staying", 75, "12345\r", true, {p75 + "12345", "Z"}, 80},
      {"prompt fills the line", 80, "5\r", false, {p80, "5", "Z"}, 0},
      {"shrinking over the line end",
       70,
       std::string(15, 'a') + "\x1b\x1b[A" + "7\r",
       true,
       {p70 + "7Z"},
       71},
      {"deleting at the start of the second line",
       70,
       "123456789012345" + left_key + left_key + left_key + left_key + left_key + "\x1b[3~\r",
       true,
       {p70 + "1234567890", "Z345"},
       0},
  };
  for (const WrapCase& c : cases) {
    Session run(c.keys, true);
    run.terminal.timeouts_before_each_byte = 0;
    // Here ending the run is the failure, for instance when the keys run out before an Enter. The
    // screen checks are then skipped.
    if (run.ends([&] {
          input_number(run.console, std::string(static_cast<std::size_t>(c.prompt_length), 'P'),
                       false, c.stay_on_line);
        })) {
      ADD_FAILURE() << c.what << ": the entry did not end: " << run.output();
      continue;
    }
    EXPECT_EQ(run.console.screen.column(), c.column) << c.what;
    run.console.screen.put('Z');
    run.console.screen.flush();
    Rendered screen(run.output());
    for (std::size_t r = 0; r < 4; ++r) {
      // Rows that the case doesn't list must be empty, which catches leftovers of a longer entry.
      EXPECT_EQ(screen.row(static_cast<int>(r)), r < c.rows.size() ? c.rows[r] : "")
          << c.what << ", row " << r;
    }
  }
}

TEST(InputOnTerminal, LoneEscErasesAfterTheTimeout) {
  Session run(
      "12\x1b"
      "3\r",
      true);
  run.terminal.timeouts_before_each_byte = 1;  // every byte comes late
  // The timeout separates Esc from the "3"; arriving together they could pass for an Alt key. Esc
  // therefore erases "12" and 3 is the whole entry.
  EXPECT_EQ(input_number(run.console, " 1,1", true, true), 3);
  Rendered screen(run.output());
  EXPECT_EQ(screen.row(0), " 1,1? 3");
}

TEST(InputOnTerminal, BellAndKeyLabelLine) {
  Session run("1\x1b[A\x14", true);
  // There is no Enter in the keys, so the run ends in a report that would cover the state of
  // interest; the output is cut off before it.
  run.expect_end([&] { input_number(run.console, " 1,1", true, true); });
  const std::string& out = run.output();
  EXPECT_NE(out.find('\a'), std::string::npos);
  // What the screen shows before the report: up to the cursor's return from the label line.
  Rendered shown(out.substr(0, out.rfind("\x1b"
                                         "8") +
                                   2));
  EXPECT_EQ(shown.row(0), " 1,1? 1");
  // The labels stand 8 columns apart, which puts the tenth at column 72.
  EXPECT_EQ(shown.row(24).substr(0, 9), "1       2");
  EXPECT_EQ(shown.row(24).substr(72), "10");
  EXPECT_EQ(shown.cursor(), (tests::CursorPosition{0, 7}));

  // The second \x14 takes the label line away again.
  Session twice("\x14\x14", true);
  twice.expect_end([&] { input_number(twice.console, " 1,1", true, true); });
  EXPECT_EQ(Rendered(twice.output()).row(24), "");
}

TEST(InputOnTerminal, BreakWritesAfterTheTextAndDropsTypedAhead) {
  Session run("12" + left_key + left_key +
                  "\x03"
                  "99",
              true);
  // The cursor stands before the 1 when the break comes, yet "*Break*" must follow the 2 and not
  // overwrite the text.
  run.expect_end([&] { input_number(run.console, " 1,2", true, true); });
  Rendered screen(run.output());
  EXPECT_EQ(screen.row(0), " 1,2? 12*Break*");
}

TEST(ClearScreen, SetsTheWindowOnceAndWritesNothingWhenRedirected) {
  Session terminal("", true);
  terminal.console.screen.put("abc");
  clear_screen(terminal.console);
  clear_screen(terminal.console);
  const std::string& out = terminal.output();
  // First and last position being equal means at most one such sequence; the next check makes it
  // exactly one.
  EXPECT_EQ(out.find("\x1b[1;24r"), out.rfind("\x1b[1;24r"));
  EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos);
  EXPECT_EQ(terminal.console.screen.column(), 0);
  EXPECT_EQ(Rendered(out).row(0), "");
  EXPECT_EQ(Rendered(out).cursor(), (tests::CursorPosition{0, 0}));

  Session redirected("");
  redirected.console.screen.put("abc");
  // Nothing is sent, so "abc" stays the whole output, but the column is set back to 0 as on a
  // console.
  clear_screen(redirected.console);
  redirected.console.screen.flush();
  EXPECT_EQ(redirected.output(), "abc");
  EXPECT_EQ(redirected.console.screen.column(), 0);
}

}  // namespace
}  // namespace breltomi::console
