/*
 * Prints lists of numbers and texts with their separators and compares the exact bytes and the
 * final column. Screen cases come from a table and run either at a terminal or with output
 * redirected, where line breaking differs. Channel 2 cases look straight into the channel's
 * buffer, with no file behind it.
 */
#include "console/print.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/console_run.h"

namespace breltomi::console {
namespace {

struct Item {
  std::optional<double> number;  // a double when set, otherwise `text`
  std::string text;
  // Takes effect after the item, so the last one decides whether the line stays open.
  PrintSep sep;
};

Item number(double value, PrintSep sep) {
  return {value, {}, sep};
}
Item text(std::string value, PrintSep sep) {
  return {std::nullopt, std::move(value), sep};
}

void print(Console& console, PrintTarget target, const std::vector<Item>& items) {
  for (const Item& item : items) {
    if (item.number) {
      // The function `text` above does not hide the namespace here: lookup of a name before ::
      // ignores functions.
      print_number(console, target, *item.number, text::Precision::double_, item.sep);
    } else {
      print_text(console, target, item.text, item.sep);
    }
  }
}

// The count must not be negative; the cast would turn it into an enormous length.
std::string blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}
std::string letters(int count) {
  return std::string(static_cast<std::size_t>(count), 'x');
}

constexpr PrintSep semi = PrintSep::semicolon;
// Moves on to the next multiple of 14: after the 3 columns of " 2 " it adds 11 blanks, and from
// exactly 14 it adds a whole zone, up to 28.
constexpr PrintSep comma = PrintSep::comma;
constexpr PrintSep eol = PrintSep::end_of_line;

struct ScreenCase {
  const char* name;
  bool console;
  std::vector<Item> items;
  std::string expected;
  // Columns used on the current line; 80 means a full line whose break is still pending.
  int column;
};

// googletest finds this by argument-dependent lookup and shows the name in place of the raw bytes
// of the case.
void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.name;
}

// 19 columns wide, blanks included; the sums in the cases below build on that.
const std::string third = " .3333333333333333 ";

class ScreenLayout : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenLayout, Bytes) {
  const ScreenCase& c = GetParam();
  tests::ConsoleRun run({}, c.console);
  print(run.console, PrintTarget::screen, c.items);
  EXPECT_EQ(run.console.screen.column(), c.column);
  EXPECT_EQ(run.output(), c.expected);
}

// The width is 80. A comma at 55 still reaches the zone at 56, but at 56 the next zone, 70 to 84,
// would not fit, so a new line starts. An item that does not fit moves down whole: 39 + 19 + 19 =
// 77 leaves no room for a third 19. At exactly 80 the break waits for the next non-empty item, and
// an end of line there yields one break, not two. Items longer than a line are split at a terminal
// but stay whole when redirected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenLayout,
    ::testing::Values(
        ScreenCase{"Zones",
                   false,
                   {number(2, comma), number(0, comma), number(0, eol)},
                   " 2 " + blanks(11) + " 0 " + blanks(11) + " 0 \r\n",
                   0},
        ScreenCase{"ThreeThirds",
                   false,
                   {number(1.0 / 3, comma), number(1.0 / 3, comma), number(1.0 / 3, semi)},
                   third + blanks(9) + third + blanks(9) + third,
                   75},
        ScreenCase{"CommaAt55",
                   false,
                   {text(letters(55), comma), number(1, semi)},
                   letters(55) + " " + " 1 ",
                   59},
        ScreenCase{"CommaAt56",
                   false,
                   {text(letters(56), comma), number(1, semi)},
                   letters(56) + "\r\n 1 ",
                   3},
        ScreenCase{"CommaAfterWholeZone",
                   false,
                   {text(letters(14), comma), text("y", semi)},
                   letters(14) + blanks(14) + "y",
                   29},
        ScreenCase{"EndsAtEighty",
                   true,
                   {text(letters(61), semi), number(1.0 / 3, semi), text("y", semi)},
                   letters(61) + third + "\r\ny",
                   1},
        ScreenCase{"EndOfLineAtEighty",
                   true,
                   {text(letters(61), semi), number(1.0 / 3, eol), text("y", semi)},
                   letters(61) + third + "\r\ny",
                   1},
        ScreenCase{"ChartLine",
                   false,
                   {text(letters(39), semi), number(1.0 / 3, semi), number(1.0 / 3, semi),
                    number(1.0 / 3, semi)},
                   letters(39) + third + third + "\r\n" + third,
                   19},
        ScreenCase{"EmptyTextAtEighty",
                   true,
                   {text(letters(80), semi), text("", semi), text("", semi)},
                   letters(80),
                   80},
        ScreenCase{"EmptyTextWithEndOfLine", true, {text("", eol), text("", eol)}, "\r\n\r\n", 0},
        ScreenCase{"LongItemOnConsole",
                   true,
                   {text("ab", semi), text(letters(85), semi)},
                   "ab\r\n" + letters(80) + "\r\n" + letters(5),
                   5},
        ScreenCase{"LongItemRedirected",
                   false,
                   {text(letters(85), semi), text("y", semi)},
                   letters(85) + "\r\ny",
                   1}),
    [](const ::testing::TestParamInfo<ScreenCase>& case_info) {
      // Becomes part of the test's name, so it must be unique and made of letters, digits or
      // underscores.
      return std::string(case_info.param.name);
    });

class Channel2 : public ::testing::Test {
 protected:
  // Shows what is still held, so it equals all that was printed only while nothing has been
  // written out.
  std::string written() const {
    const OutputFile& file = console.channel_2;
    return std::string(file.buffer.data(), file.fill);
  }

  tests::ConsoleRun run;
  // Refers into run, which must therefore be declared first.
  Console& console = run.console;
};

TEST_F(Channel2, LineOfZonesEndsWithBlankAndCrLf) {
  // Only the flag is set and no file is opened, so the test has to stay within the 512 bytes of
  // the buffer.
  console.channel_2.open = true;
  print(console, PrintTarget::channel_2, {number(2, comma), number(0, comma), number(0, eol)});
  EXPECT_EQ(written(), " 2 " + blanks(11) + " 0 " + blanks(11) + " 0 \r\n");
  EXPECT_EQ(console.channel_2.column, 0);
}

TEST_F(Channel2, HasNoWidth) {
  console.channel_2.open = true;
  // 70 is a zone boundary, so the comma adds 14 blanks where the screen would start a new line; 84
  // + 90 = 174 then passes 80 without a break.
  print(console, PrintTarget::channel_2, {text(letters(70), comma), text(letters(90), semi)});
  EXPECT_EQ(written(), letters(70) + blanks(14) + letters(90));
  EXPECT_EQ(console.channel_2.column, 174);
  EXPECT_EQ(run.output(), "");
}

TEST_F(Channel2, ClosedChannelEndsTheRun) {
  // The channel is left closed here, so the first byte printed raises the fault.
  EXPECT_EQ(run.ends([&] { print_text(console, PrintTarget::channel_2, "x", semi); }), 0);
  EXPECT_NE(run.output().find("Bad file name or number"), std::string::npos) << run.output();
}

}  // namespace
}  // namespace breltomi::console
