/*
 * Checks the printing of a number's binary digits, which are held as a decimal number that merely
 * looks binary: 5 becomes one hundred and one. Both routines take their input from the shared run
 * state and leave their working values there, so the tests compare the printed line and the state
 * after the call. Substring, tested last, counts positions from 1.
 */
#include "numerics/binary_digits.h"

#include <string>
#include <utility>

#include "run_fixture.h"

namespace breltomi::numerics {
namespace {

class BinaryDigits : public tests::RunFixture {
 protected:
  // The line one call prints.
  template <class Print>
  std::string line_of(double value, Print print) {
    state.digit_value = value;
    // Output accumulates over the whole test, so the earlier text is cut off to leave just this
    // call's line.
    const std::string before = printed();
    print(console, state);
    return printed().substr(before.size());
  }
};

TEST_F(BinaryDigits, NonnegativeAccumulatesInASingle) {
  struct Case {
    double value;
    float pattern;
    const char* line;
  };
  // A single holds about seven decimal digits. Up to 100 the pattern prints plainly; 255 needs
  // eight digits and switches to exponent form. For 511 the nearest single to 111111111 is
  // 111111112.
  const Case cases[] = {
      {0, 0.0f, " 0 \n"},
      {1, 1.0f, " 1 \n"},
      {2, 10.0f, " 10 \n"},
      {3, 11.0f, " 11 \n"},
      {5, 101.0f, " 101 \n"},
      {13, 1101.0f, " 1101 \n"},
      {100, 1100100.0f, " 1100100 \n"},
      {255, 11111111.0f, " 1.111111E+07 \n"},
      {256, 100000000.0f, " 1E+08 \n"},
      {511, 111111112.0f, " 1.111111E+08 \n"},
      {1023, 1111111168.0f, " 1.111111E+09 \n"},
      {32767, 111111105937408.0f, " 1.111111E+14 \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line_of(c.value, print_binary_nonnegative), c.line) << c.value;
    EXPECT_EQ(state.work_single, c.pattern) << c.value;
    EXPECT_EQ(state.digit_value, c.value);
    EXPECT_EQ(state.complement_phase, 0.0f);
  }
}

TEST_F(BinaryDigits, NegativeBuildsSevenComplementDigits) {
  struct Case {
    double value;
    double complement;
    const char* line;
  };
  // Each complement is 1111111 minus the binary pattern of the magnitude less one: -5 gives
  // 1111111 - 100 = 1111011. The line is nine ones followed by up to seven digits of it, without
  // sign or leading zeros, so -65 prints 15 characters.
  const Case cases[] = {
      {-1, 1111111, "1111111111111111\n"},
      {-2, 1111110, "1111111111111110\n"},
      {-3, 1111101, "1111111111111101\n"},
      {-5, 1111011, "1111111111111011\n"},
      {-64, 1000000, "1111111111000000\n"},
      {-65, 111111, "111111111111111\n"},
      {-100, 11100, "11111111111100\n"},
      {-127, 1, "1111111111\n"},
      {-128, 0, "1111111110\n"},
      {-129, -8888889, "1111111118888889\n"},
      {-200, -9889000, "1111111119889000\n"},
      {-32768, -111111104826297, "1111111111111111\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line_of(c.value, print_binary_negative), c.line) << c.value;
    EXPECT_EQ(state.complement_digits, c.complement) << c.value;
    EXPECT_EQ(state.digit_value, -c.value);  // left at the magnitude
    EXPECT_EQ(state.complement_phase, 2.0f);
  }
}

TEST_F(BinaryDigits, CallsDoNotCarryStateOver) {
  // This call leaves the magnitude and a phase of 2 behind, which the next calls must not pick up.
  state.digit_value = -5;
  print_binary_negative(console, state);
  EXPECT_EQ(line_of(5, print_binary_nonnegative), " 101 \n");
  EXPECT_EQ(line_of(-1, print_binary_negative), "1111111111111111\n");
  EXPECT_EQ(state.power_ceiling, 1.0);
}

TEST(Substring, PartsOfText) {
  struct Case {
    const char* text;
    int start;
    int length;
    const char* expected;
  };
  // A start past the end yields empty text, and a length reaching past the end is cut short.
  const Case cases[] = {
      {"-1111101", 2, 7, "1111101"}, {"abcde", 2, 7, "bcde"}, {"abcde", 6, 7, ""},
      {"abcde", 1, 0, ""},           {"abcde", 3, 2, "cd"},   {"", 1, 3, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(substring(c.text, c.start, c.length), c.expected)
        << c.text << " " << c.start << " " << c.length;
  }
}

TEST_F(BinaryDigits, BadSubstringArgumentsEndTheRun) {
  for (const std::pair<int, int>& bad : {std::pair{0, 1}, std::pair{1, -1}}) {
    const std::string before = printed();
    EXPECT_TRUE(ends_run([&] { substring("abc", bad.first, bad.second); }))
        << bad.first << " " << bad.second;
    // The search begins after the earlier output, so the second case cannot match the first one's
    // message.
    EXPECT_NE(printed().find("Illegal function call", before.size()), std::string::npos)
        << printed();
  }
}

}  // namespace
}  // namespace breltomi::numerics
