/*
 * Checks the polling of the keyboard: a waiting key comes back as a string, and no key as an empty
 * one, without waiting. On a console the bytes of a key sequence are decoded first; redirected
 * input is handed over byte by byte, and its end also ends the run. Keys without a character give
 * a zero byte and a scan code, filtered by `scan_code_gives_text`, which is tested on its own as
 * well.
 */
#include "console/key_poll.h"

#include <gtest/gtest.h>

#include <string>

#include "console/channels.h"
#include "console/console.h"
#include "console/output_file.h"
#include "support/console_run.h"
#include "support/sandbox.h"

namespace breltomi::console {
namespace {

using Poll = tests::ConsoleRun;

TEST(PollKey, OnAConsoleEachKeyGivesItsTextAndNoKeyGivesNothingAtOnce) {
  struct Case {
    const char* what;
    std::string typed;
    std::string text;
  };
  // Texts with a zero byte are built with an explicit length of 2, since a plain literal would
  // stop at the zero. "\x1b" stands apart from a following "a" or "0" because a hexadecimal escape
  // would otherwise take those digits in as well. An empty text appears both for no key and for a
  // key outside the list, so the caller cannot tell them apart.
  for (const Case& c : {
           Case{"no key", "", ""},
           Case{"letter", "a", "a"},
           Case{"Enter", "\r", "\r"},
           Case{"Ctrl-C", "\x03", "\x03"},
           Case{"Backspace", "\x7f", "\x08"},
           Case{"Esc alone", "\x1b", "\x1b"},
           Case{"byte above 127", "\xe9", "\xe9"},
           Case{"Ctrl-2", std::string(1, '\0'), std::string("\0\x03", 2)},
           Case{"F1", "\x1bOP", std::string("\0\x3b", 2)},
           Case{"F12", "\x1b[24~", std::string("\0\x86", 2)},
           Case{"Up", "\x1b[A", std::string("\0\x48", 2)},
           Case{"Left", "\x1b[D", std::string("\0\x4b", 2)},
           Case{"Delete", "\x1b[3~", std::string("\0\x53", 2)},
           Case{"Shift-Tab", "\x1b[Z", std::string("\0\x0f", 2)},
           Case{"Alt-a",
                "\x1b"
                "a",
                std::string("\0\x1e", 2)},
           Case{"Ctrl-Up, outside the list", "\x1b[1;5A", ""},
           Case{"Alt-comma", "\x1b,", ""},
           Case{"Alt-minus", "\x1b-", std::string("\0\x82", 2)},
           Case{"Alt-equals", "\x1b=", std::string("\0\x83", 2)},
           Case{"Alt-question mark", "\x1b?", ""},
           Case{"Alt-0",
                "\x1b"
                "0",
                std::string("\0\x81", 2)},
           Case{"unknown sequence", "\x1b[99~", ""},
       }) {
    Poll poll(c.typed, true);
    EXPECT_EQ(poll_key(poll.console), c.text) << c.what;
    // The whole key was taken: nothing of it is left.
    EXPECT_EQ(poll.terminal.read_byte(0).status, platform::ReadStatus::timeout) << c.what;
  }
}

// The down arrow takes three bytes, and decoding it must not swallow the "b" behind it: the polls
// use one, three and one byte, and the fourth finds nothing.
TEST(PollKey, TakesOneKeyAtATime) {
  Poll poll("a\x1b[Bb", true);
  EXPECT_EQ(poll_key(poll.console), "a");
  EXPECT_EQ(poll_key(poll.console), std::string("\0\x50", 2));
  EXPECT_EQ(poll_key(poll.console), "b");
  EXPECT_EQ(poll_key(poll.console), "");
}

TEST(PollKey, RedirectedInputGivesEveryByteAsItIsThenEndsTheRun) {
  tests::ScopedTempDir dir;
  Poll poll("\x1b\n", false);
  // No decoding here: Esc is returned at once without a look at what follows, and the line feed
  // stays a line feed.
  EXPECT_EQ(poll_key(poll.console), "\x1b");
  EXPECT_EQ(poll_key(poll.console), "\n");
  // Opened before the last poll so that the ending has a buffered byte to write out and a file to
  // close.
  open_output_file(poll.console, "E.TXT", 2);
  write_output_byte(*poll.files, poll.console.channel_2, 'x');
  EXPECT_EQ(poll.ends([&] { poll_key(poll.console); }), 0)
      << "the poll returned at the end of the input";
  EXPECT_FALSE(poll.console.channel_2.open);
  EXPECT_EQ(tests::file_bytes("E.TXT"), "x");
  // The end of the input is not an error: status 0 and no report.
  EXPECT_EQ(poll.terminal.output, "");
}

// The rows sit on both sides of the edges of the list, for example 0x32 in and 0x33 out, or 0x8C
// in and 0x8D out, so a range that is off by one fails.
TEST(PollKey, ScanCodesOfTheListAndTheirNeighbours) {
  struct Case {
    int scan;
    bool gives_text;
  };
  for (const Case& c : {Case{0x01, false}, Case{0x02, false}, Case{0x03, true},  Case{0x04, false},
                        Case{0x0E, false}, Case{0x0F, true},  Case{0x10, true},  Case{0x19, true},
                        Case{0x1A, false}, Case{0x1D, false}, Case{0x1E, true},  Case{0x26, true},
                        Case{0x27, false}, Case{0x2B, false}, Case{0x2C, true},  Case{0x32, true},
                        Case{0x33, false}, Case{0x3A, false}, Case{0x3B, true},  Case{0x44, true},
                        Case{0x45, false}, Case{0x46, false}, Case{0x47, true},  Case{0x49, true},
                        Case{0x4A, false}, Case{0x4B, true},  Case{0x4C, false}, Case{0x4D, true},
                        Case{0x4E, false}, Case{0x4F, true},  Case{0x8C, true},  Case{0x8D, false},
                        Case{0xA3, false}}) {
    EXPECT_EQ(scan_code_gives_text(c.scan), c.gives_text) << std::hex << c.scan;
  }
}

TEST(WaitForKey, ConsumesNothing) {
  Poll poll("k", true);
  wait_for_key(poll.console, 1000);
  // The wait reports that a key is there but leaves it in place, so the poll after it still gets
  // "k".
  EXPECT_EQ(poll_key(poll.console), "k");
}

}  // namespace
}  // namespace breltomi::console
