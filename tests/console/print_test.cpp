#include "console/print.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/program_end.h"
#include "platform/posix_file_system.h"
#include "support/fake_terminal.h"

namespace breltomi::console {
namespace {

constexpr std::optional<int> screen_width = 80;
constexpr std::optional<int> no_width = std::nullopt;

TEST(PrintLayout, FitRule) {
  struct Case {
    std::optional<int> width;
    int column;
    int length;
    bool new_line;
  };
  const Case cases[] = {
      {screen_width, 0, 200, false},  // a long item at column 0 is written where it is
      {screen_width, 61, 19, false},  // ends exactly at column 80
      {screen_width, 62, 19, true},  {screen_width, 80, 1, true},
      {screen_width, 80, 0, false},                                // the empty item never moves
      {screen_width, 77, 19, true},  {screen_width, 90, 1, true},  // redirected, past 80
      {no_width, 200, 500, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(item_needs_new_line(c.width, c.column, c.length), c.new_line)
        << c.column << " " << c.length;
  }
}

TEST(PrintLayout, ZoneMoves) {
  struct Case {
    std::optional<int> width;
    int column;
    bool new_line;
    int blanks;
  };
  const Case cases[] = {
      {screen_width, 0, false, 14}, {screen_width, 3, false, 11}, {screen_width, 14, false, 14},
      {screen_width, 19, false, 9}, {screen_width, 55, false, 1}, {screen_width, 56, true, 0},
      {screen_width, 69, true, 0},  {screen_width, 80, true, 0},  {no_width, 56, false, 14},
      {no_width, 75, false, 9},     {no_width, 255, false, 11},
  };
  for (const Case& c : cases) {
    const ZoneMove move = zone_move(c.width, c.column);
    EXPECT_EQ(move.new_line, c.new_line) << c.column;
    EXPECT_EQ(move.blanks, c.blanks) << c.column;
  }
}

struct Item {
  std::optional<double> number;  // a double when set, otherwise `text`
  std::string text;
  PrintSep sep;
};

Item number(double value, PrintSep sep) {
  return {value, {}, sep};
}
Item text(std::string value, PrintSep sep) {
  return {std::nullopt, std::move(value), sep};
}

void print(PrintTarget target, const std::vector<Item>& items) {
  for (const Item& item : items) {
    if (item.number) {
      print_number(target, *item.number, Precision::double_, item.sep);
    } else {
      print_text(target, item.text, item.sep);
    }
  }
}

std::string blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}
std::string letters(int count) {
  return std::string(static_cast<std::size_t>(count), 'x');
}

constexpr PrintSep semi = PrintSep::semicolon;
constexpr PrintSep comma = PrintSep::comma;
constexpr PrintSep eol = PrintSep::end_of_line;

struct ScreenCase {
  const char* name;
  bool console;
  std::vector<Item> items;
  std::string expected;
  int column;
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string third = " .3333333333333333 ";

class ScreenLayout : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenLayout, Bytes) {
  const ScreenCase& c = GetParam();
  tests::FakeTerminal terminal({}, c.console);
  platform::PosixFileSystem files;
  Console console(terminal, files);
  print(PrintTarget::screen, c.items);
  EXPECT_EQ(console.screen.column(), c.column);
  console.screen.flush();
  EXPECT_EQ(terminal.output, c.expected);
}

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
      return std::string(case_info.param.name);
    });

class Channel2 : public ::testing::Test {
 protected:
  std::string written() const {
    const OutputFile& file = console.channel_2;
    return std::string(file.buffer.data(), file.fill);
  }

  tests::FakeTerminal terminal;
  platform::PosixFileSystem files;
  Console console{terminal, files};
};

TEST_F(Channel2, LineOfZonesEndsWithBlankAndCrLf) {
  console.channel_2.open = true;
  print(PrintTarget::channel_2, {number(2, comma), number(0, comma), number(0, eol)});
  EXPECT_EQ(written(), " 2 " + blanks(11) + " 0 " + blanks(11) + " 0 \r\n");
  EXPECT_EQ(console.channel_2.column, 0);
}

TEST_F(Channel2, HasNoWidth) {
  console.channel_2.open = true;
  print(PrintTarget::channel_2, {text(letters(70), comma), text(letters(90), semi)});
  EXPECT_EQ(written(), letters(70) + blanks(14) + letters(90));
  EXPECT_EQ(console.channel_2.column, 174);
  console.screen.flush();
  EXPECT_EQ(terminal.output, "");
}

TEST_F(Channel2, ClosedChannelEndsTheRun) {
  EXPECT_THROW(print_text(PrintTarget::channel_2, "x", semi), ProgramEnd);
  console.screen.flush();
  EXPECT_NE(terminal.output.find("Bad file name or number"), std::string::npos) << terminal.output;
}

}  // namespace
}  // namespace breltomi::console
