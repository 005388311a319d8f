/*
 * Checks how a run ends on an error: the text of the report, the wait for a key after it, the exit
 * status, and what is cleaned up. A test hands `end_with` a body that calls `fatal_error` or
 * `startup_fault`, then looks at the bytes left in the fake terminal and at the status kept from
 * the run. Reports carry an address that depends on the place of the call, so they are compared by
 * pattern unless the place is known. Whether the terminal counts as a console decides if the
 * closing prompt appears. Clock and music are fakes with callbacks, which let a test look at the
 * terminal in the middle of the ending.
 */
#include "console/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "console/channels.h"
#include "console/console.h"
#include "console/output_file.h"
#include "console/run_end.h"
#include "core/source_location.h"
#include "platform/posix/posix_file_system.h"
#include "support/console_run.h"
#include "support/fake_terminal.h"
#include "support/sandbox.h"

namespace breltomi::console {
namespace {

using tests::FakeTerminal;

// Lets the tables state an error by its bare number, whether or not the enumeration has a name for
// it.
constexpr ErrorCode numbered(int n) {
  return static_cast<ErrorCode>(n);
}

// One run on a scripted terminal: `console` false means both standard input and
// output are redirected.
struct ScriptedRun : tests::ConsoleRun {
  using ConsoleRun::ConsoleRun;

  // Calls `body`, which must end the run, ends it with `music` and keeps the
  // exit status.
  template <class Body>
  void end_with(Body body, StoppableMusic* music = nullptr) {
    // An empty result means that `body` came back instead of ending the run. That is recorded as a
    // failure here, and -1 is stored so that a later check for 0 or 255 cannot pass by accident.
    const std::optional<int> ended = ends(body, music);
    if (!ended) ADD_FAILURE() << "the run went on";
    status = ended.value_or(-1);
  }

  // Stays -1 until `end_with` has run; no test here expects that value.
  int status = -1;
};

// Music whose stop runs `on_stop`.
struct FakeMusic final : StoppableMusic {
  // The callback runs inside the ending of the run, so it can record what has been written so far
  // or raise a second error from there.
  explicit FakeMusic(std::function<void()> on_stop_) : on_stop(std::move(on_stop_)) {}
  void stop() override { on_stop(); }
  std::function<void()> on_stop;
};

// A regular expression, not a literal: two groups of four upper-case hexadecimal digits.
const std::string address = "[0-9A-F]{4}:[0-9A-F]{4}";

// `message` goes into the expression as it is, so a text with special characters must pass through
// `regex_escape` first. Used with `regex_match`, the pattern must cover the whole output, and a
// prompt or a second report after it makes the match fail.
std::string report_pattern(const std::string& message) {
  return "\r\n" + message + " in module BRELTOMI at address " + address + "\r\n";
}

// Puts a backslash before each character that the expression syntax treats specially: in the
// replacement, `$&` stands for the matched character, so "a.b" becomes "a\.b". A slash is escaped
// too, which does not change what it matches.
std::string regex_escape(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\/])");
  return std::regex_replace(text, special, R"(\$&)");
}

// An error and the exact text expected for it.
struct MessageCase {
  ErrorCode code;
  const char* message;
};

// Covers named and bare-numbered errors alike; a number without a text of its own, such as 1 or
// 255, still gives a complete report with an address.
TEST(ReportForm, RedirectedReportIsOneLineWithTheLocationAndNoWait) {
  for (const MessageCase& c : {
           MessageCase{ErrorCode::overflow, "Overflow"},
           MessageCase{ErrorCode::division_by_zero, "Division by zero"},
           MessageCase{ErrorCode::path_file_access_error, "Path/File access error"},
           MessageCase{numbered(2), "Syntax error"},
           MessageCase{numbered(1), "Unprintable error"},
           MessageCase{numbered(255), "Unprintable error"},
           MessageCase{numbered(0), "Unprintable error"},
           MessageCase{ErrorCode::string_space_corrupt, "String space corrupt"},
           MessageCase{ErrorCode::out_of_stack_space, "Out of stack space"},
       }) {
    // A fresh run for each error, because the match covers everything the terminal has received.
    ScriptedRun run;
    run.end_with([&] { fatal_error(c.code); });
    EXPECT_TRUE(
        std::regex_match(run.terminal.output, std::regex(report_pattern(regex_escape(c.message)))))
        << run.terminal.output;
    // A reported error still ends the program with status 0; compare `startup_fault`, which gives
    // 255.
    EXPECT_EQ(run.status, 0);
  }
}

// Asks for the texts directly, without ending a run. Gaps between the known numbers are listed
// too: 59 and 61 have texts, while 60 between them must give the fallback.
TEST(ErrorMessages, EveryNumberHasItsTextOrIsUnprintable) {
  const std::vector<MessageCase> cases{
      {numbered(2), "Syntax error"},
      {numbered(3), "RETURN without GOSUB"},
      {numbered(4), "Out of DATA"},
      {numbered(5), "Illegal function call"},
      {numbered(6), "Overflow"},
      {numbered(7), "Out of memory"},
      {numbered(8), "Unprintable error"},
      {numbered(9), "Subscript out of range"},
      {numbered(10), "Duplicate definition"},
      {numbered(11), "Division by zero"},
      {numbered(12), "Unprintable error"},
      {numbered(13), "Type mismatch"},
      {numbered(14), "Out of string space"},
      {numbered(15), "Unprintable error"},
      {numbered(16), "String formula too complex"},
      {numbered(19), "No RESUME"},
      {numbered(20), "RESUME without error"},
      {numbered(24), "Device timeout"},
      {numbered(25), "Device fault"},
      {numbered(27), "Out of paper"},
      {numbered(39), "CASE ELSE expected"},
      {numbered(40), "Variable required"},
      {numbered(50), "FIELD overflow"},
      {numbered(51), "Internal error"},
      {numbered(52), "Bad file name or number"},
      {numbered(53), "File not found"},
      {numbered(54), "Bad file mode"},
      {numbered(55), "File already open"},
      {numbered(56), "FIELD statement active"},
      {numbered(57), "Device I/O error"},
      {numbered(58), "File already exists"},
      {numbered(59), "Bad record length"},
      {numbered(60), "Unprintable error"},
      {numbered(61), "Disk full"},
      {numbered(62), "Input past end of file"},
      {numbered(63), "Bad record number"},
      {numbered(64), "Bad file name"},
      {numbered(67), "Too many files"},
      {numbered(68), "Device unavailable"},
      {numbered(69), "Communication-buffer overflow"},
      {numbered(70), "Permission denied"},
      {numbered(71), "Disk not ready"},
      {numbered(72), "Disk-media error"},
      {numbered(73), "Advanced feature unavailable"},
      {numbered(74), "Rename across disks"},
      {numbered(75), "Path/File access error"},
      {numbered(76), "Path not found"},
      {numbered(77), "Unprintable error"},
      {numbered(254), "Unprintable error"},
      {ErrorCode::requires_dos_2_10, "Requires DOS 2.10 or later"},
      {ErrorCode::runtime_initialization, "Error during run-time initialization"},
      {ErrorCode::startup_out_of_memory, "Out of memory"},
      {ErrorCode::memory_arena, "DOS memory-arena error"},
      {ErrorCode::far_heap_corrupt, "Far heap corrupt"},
      {ErrorCode::user_break, "*Break*"},
  };
  for (const MessageCase& c : cases) {
    // The number is printed on a failure because many rows share the fallback text and could not
    // be told apart by it.
    EXPECT_EQ(error_message(c.code), c.message) << static_cast<int>(c.code);
  }
}

// Two places in the source; each call of one gives the same location.
SourceLocation first_place() {
  return SourceLocation::current();
}
SourceLocation second_place() {
  return SourceLocation::current();
}

// The address must depend on the place alone: two calls of `first_place` from different lines
// agree, while `second_place` differs.
TEST(ErrorAddress, EachPlaceHasItsOwnStableAddress) {
  const std::string first = error_address(first_place());
  EXPECT_TRUE(std::regex_match(first, std::regex(address))) << first;
  EXPECT_EQ(error_address(first_place()), first);
  EXPECT_NE(error_address(second_place()), first);
}

// Here the place is passed in explicitly, so the expected address can be computed and the output
// compared exactly instead of by pattern.
TEST(ErrorReport, NamesThePlaceItIsGiven) {
  ScriptedRun run;
  const SourceLocation where = second_place();
  run.end_with([&] { fatal_error(ErrorCode::overflow, where); });
  EXPECT_EQ(run.terminal.output,
            "\r\nOverflow in module BRELTOMI at address " + error_address(where) + "\r\n");
}

// The line break that opens the report is what ends the half-written line: the output is "typed",
// then one line break, then the message.
TEST(ErrorReport, StartsWithABlankLineAfterTextOnTheLine) {
  ScriptedRun run;
  run.console.screen.put("typed");
  run.end_with([] { fatal_error(ErrorCode::overflow); });
  EXPECT_TRUE(
      std::regex_match(run.terminal.output, std::regex("typed" + report_pattern("Overflow"))))
      << run.terminal.output;
}

// Follows directly on the line break that ends a report, so its own leading one leaves an empty
// line before the prompt. After `*Break*`, which ends without a line break, it merely starts the
// next line. It holds no special characters and can therefore serve both as plain text and inside
// a pattern.
const std::string closing_wait = "\r\nHit any key to return to system\r\n";

TEST(ClosingWait, OnAConsoleTheReportIsFollowedByThePromptAndOneKey) {
  ScriptedRun run("kz", true);
  // The first look for typed-ahead keys finds none: "k" is pressed during the wait.
  run.terminal.timeouts_before_each_byte = 1;
  // With the first look finding nothing, "k" survives the dropping of typed-ahead keys and is
  // there to answer the prompt.
  run.end_with([] { fatal_error(ErrorCode::division_by_zero); });
  EXPECT_TRUE(std::regex_match(run.terminal.output,
                               std::regex(report_pattern("Division by zero") + closing_wait)))
      << run.terminal.output;
  EXPECT_EQ(run.status, 0);
  // Exactly one key answered the prompt: "z" is still waiting.
  const platform::ReadResult left = run.terminal.read_byte(-1);
  EXPECT_EQ(left.status, platform::ReadStatus::byte);
  EXPECT_EQ(left.byte, 'z');
}

// Had "a" answered the prompt, "b" and "c" would still be readable afterwards. The final timeout
// shows that nothing is left, and the run must end even though no key remains for the prompt.
TEST(ClosingWait, KeysTypedBeforeThePauseDoNotAnswerThePrompt) {
  ScriptedRun run("abc", true);
  run.end_with([] { fatal_error(ErrorCode::overflow); });
  EXPECT_TRUE(
      std::regex_match(run.terminal.output, std::regex(report_pattern("Overflow") + closing_wait)));
  EXPECT_EQ(run.terminal.read_byte(0).status, platform::ReadStatus::timeout);
}

// The order under test is prompt, pause, drop, wait. Dropping before the pause would let a key
// pressed during it answer the prompt.
TEST(ClosingWait, PausesAQuarterSecondAfterThePromptThenDropsWhatWasTyped) {
  ScriptedRun run("ab", true);
  bool prompt_shown = false;
  bool keys_still_waiting = false;
  // Runs in the middle of the pause and only takes notes; the checks follow once the run has
  // ended. Both flags start as false, so a run that never pauses fails as well.
  run.clock.during_pause = [&] {
    prompt_shown = run.terminal.output.ends_with("Hit any key to return to system");
    keys_still_waiting = run.terminal.wait_readable(0);
    run.terminal.type("c");  // typed during the pause
  };
  run.end_with([] { fatal_error(ErrorCode::overflow); });
  // Exactly one pause of 250 milliseconds: a second pause or another length fails the comparison.
  EXPECT_EQ(run.clock.pauses,
            (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(250)}));
  EXPECT_TRUE(prompt_shown);
  EXPECT_TRUE(keys_still_waiting) << "the keys typed ahead were dropped before the pause";
  // "c" came in during the pause, so this read also shows that the drop happens after it and takes
  // more than "a" and "b".
  EXPECT_EQ(run.terminal.read_byte(0).status, platform::ReadStatus::timeout);
}

// A terminal whose input and output are each a console or not.
class HalfRedirected final : public platform::Terminal {
 public:
  // The inner fake holds one key, "x", so a closing wait started by mistake would find a key and
  // show up as extra output.
  HalfRedirected(bool input_console, bool output_console)
      : fake_("x", true), input_(input_console), output_(output_console) {}
  // These two answers come from the flags, not from the inner fake, which was built as a console;
  // the other calls are passed on to it.
  bool input_is_console() const override { return input_; }
  bool output_is_console() const override { return output_; }
  std::optional<platform::OutputFailure> write(std::string_view bytes) override {
    return fake_.write(bytes);
  }
  void write_error_line(std::string_view line) override { fake_.write_error_line(line); }
  platform::ReadResult read_byte(int timeout_ms) override { return fake_.read_byte(timeout_ms); }
  bool wait_readable(int timeout_ms) override { return fake_.wait_readable(timeout_ms); }
  platform::ScreenSize size() const override { return fake_.size(); }
  const std::string& output() const { return fake_.output; }

 private:
  FakeTerminal fake_;
  bool input_;
  bool output_;
};

// The two rounds are the mixed cases, false/true and true/false. Both sides redirected and both on
// a console are covered by the tests above.
TEST(ClosingWait, LeftOutWhenEitherSideIsRedirected) {
  for (const bool input_console : {false, true}) {
    HalfRedirected terminal(input_console, !input_console);
    platform::PosixFileSystem files;
    tests::RecordingClock clock;
    Console console(terminal, files, clock);
    // `ScriptedRun` is not used here because the console has to be built on this special terminal.
    EXPECT_EQ(run_until_end(console, nullptr, [] { fatal_error(ErrorCode::overflow); }), 0);
    EXPECT_TRUE(std::regex_match(terminal.output(), std::regex(report_pattern("Overflow"))))
        << "input on a console: " << input_console;
  }
}

// A break has neither a leading line break nor an address: its text follows "12" on the same line.
// When redirected, no line break comes after it either; on a console the prompt brings its own.
TEST(Break, PrintsWhereTheCursorIsThenEndsTheRunLikeAnError) {
  struct Case {
    bool on_console;
    std::string expected;
  };
  for (const Case& c : {Case{false, "12*Break*"}, Case{true, "12*Break*" + closing_wait}}) {
    ScriptedRun run("", c.on_console);
    run.console.screen.put("12");
    run.end_with([] { fatal_error(ErrorCode::user_break); });
    // Compared as plain text: there is no address to allow for, and the asterisks would be special
    // in a pattern.
    EXPECT_EQ(run.terminal.output, c.expected);
    EXPECT_EQ(run.status, 0);
  }
}

// The run has a console, a waiting key and music, everything an ordinary error would use for its
// prompt and clean-up, yet the output is the bare message and the music is not stopped.
TEST(StartupError, MessageOnlyNoLocationNoWaitFilesLeftAlone) {
  for (const MessageCase& c :
       {MessageCase{ErrorCode::requires_dos_2_10, "Requires DOS 2.10 or later"},
        MessageCase{ErrorCode::far_heap_corrupt, "Far heap corrupt"}}) {
    ScriptedRun run("k", true);
    bool music_stopped = false;
    FakeMusic music([&] { music_stopped = true; });
    run.end_with([&] { fatal_error(c.code); }, &music);
    EXPECT_EQ(run.terminal.output, std::string("\r\n") + c.message + "\r\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(music_stopped);
  }
}

// These faults are not error codes and go through `startup_fault`: two fixed lines, no address, no
// prompt even on a console, and status 255 instead of 0.
TEST(StartupFault, RuntimeErrorLinesAndStatus255) {
  struct Case {
    StartupFault fault;
    const char* lines;
  };
  for (const Case& c : {
           Case{StartupFault::stack_overflow, "\r\nrun-time error R6000\r\n- stack overflow\r\n"},
           Case{StartupFault::floating_point_not_loaded,
                "\r\nrun-time error R6002\r\n- floating point not loaded\r\n"},
           Case{StartupFault::integer_divide_by_zero,
                "\r\nrun-time error R6003\r\n- integer divide by 0\r\n"},
       }) {
    ScriptedRun run("k", true);
    run.end_with([&] { startup_fault(c.fault); });
    EXPECT_EQ(run.terminal.output, c.lines);
    EXPECT_EQ(run.status, 255);
  }
}

TEST(EndAfterReport, StopsTheMusicBeforeTheClosingWait) {
  ScriptedRun run("", true);
  std::vector<std::string> log;
  // Keeps a copy of the output as it stands at the moment of the stop. The report must be complete
  // in it and the prompt still absent.
  FakeMusic music([&] { log.push_back(run.terminal.output); });
  run.end_with([] { fatal_error(ErrorCode::overflow); }, &music);
  // Must be an assertion that ends the test, since `log[0]` is read next; it also shows that the
  // music is stopped exactly once.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(std::regex_match(log[0], std::regex(report_pattern("Overflow")))) << log[0];
}

// The second error is raised from inside the stop, while the first is still being dealt with. The
// output must hold the overflow report alone, and the run must still end.
TEST(EndAfterReport, AFaultWhileReportingStartsNoSecondReport) {
  ScriptedRun run;
  FakeMusic music([] { fatal_error(ErrorCode::illegal_function_call); });
  run.end_with([] { fatal_error(ErrorCode::overflow); }, &music);
  EXPECT_TRUE(std::regex_match(run.terminal.output, std::regex(report_pattern("Overflow"))))
      << run.terminal.output;
  // The guard is down again for the next run.
  ScriptedRun next;
  // A guard left up by the run before would swallow this report.
  next.end_with([] { fatal_error(ErrorCode::disk_full); });
  EXPECT_TRUE(std::regex_match(next.terminal.output, std::regex(report_pattern("Disk full"))));
}

// The five bytes are far below the 512 that fill the buffer, so they can reach the file only if
// the ending of the run writes them out.
TEST(EndAfterReport, WritesOutAndClosesTheOpenChannel) {
  tests::ScopedTempDir dir;
  ScriptedRun run;
  open_output_file(run.console, "E.TXT", 2);
  for (char c : std::string(" 1 \r\n")) write_output_byte(*run.files, run.console.channel_2, c);
  run.end_with([] { fatal_error(ErrorCode::overflow); });
  EXPECT_FALSE(run.console.channel_2.open);
  EXPECT_EQ(tests::file_bytes("E.TXT"), " 1 \r\n");
}

}  // namespace
}  // namespace breltomi::console
