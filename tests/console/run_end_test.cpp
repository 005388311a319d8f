// The one end of a run, taken every way a run ends: what is shown, what
// becomes of E.TXT, when the music stops and the exit status.

#include "console/run_end.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "console/channels.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/input.h"
#include "console/output_file.h"
#include "platform/posix/posix_file_system.h"
#include "support/fake_terminal.h"
#include "support/faulty_file_system.h"
#include "support/recording_clock.h"
#include "support/sandbox.h"

namespace breltomi::console {
namespace {

using platform::FileFault;

// Counts its stops and keeps what the screen showed at the first one.
struct CountingMusic final : StoppableMusic {
  explicit CountingMusic(tests::FakeTerminal& terminal_) : terminal(terminal_) {}
  void stop() override {
    if (stops++ == 0) shown_at_stop = terminal.output;
  }
  tests::FakeTerminal& terminal;
  int stops = 0;
  std::string shown_at_stop;
};

// A run at a terminal (keys in, screen out) in a scratch directory, writing
// through a file system that can be told to fail.
struct TerminalRun {
  tests::ScopedTempDir dir;
  tests::FakeTerminal terminal{"", true};
  platform::PosixFileSystem real_files;
  tests::FaultyFileSystem files{real_files};
  tests::RecordingClock clock;
  Console console{terminal, files, clock};
  CountingMusic music{terminal};
};

void write_one_row(Console& console) {
  open_output_file(console, "E.TXT", 2);
  for (char c : std::string(" 1 \r\n")) write_output_byte(console.files, console.channel_2, c);
}

const std::string report = " in module BRELTOMI at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
const std::string closing_wait = "\r\nHit any key to return to system\r\n";

struct EndCase {
  const char* name;
  std::string keys;
  // The run from where the test joins it; it must end the run.
  std::function<void(TerminalRun&)> body;
  int status;
  std::string screen;                // a regular expression for all the terminal got
  std::optional<std::string> e_txt;  // nullopt: no E.TXT
  int music_stops;
  std::string shown_when_music_stopped;  // a regular expression
};

void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.name;
}

class RunEndCases : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEndCases, EndThroughTheOneEnd) {
  const EndCase& c = GetParam();
  TerminalRun run;
  run.terminal.type(c.keys);
  const int status = run_until_end(run.console, &run.music, [&] {
    c.body(run);
    ADD_FAILURE() << "the run went on";
  });
  EXPECT_EQ(status, c.status);
  EXPECT_TRUE(std::regex_match(run.terminal.output, std::regex(c.screen))) << run.terminal.output;
  EXPECT_FALSE(run.console.channel_2.open);
  if (c.e_txt) {
    EXPECT_EQ(tests::file_bytes("E.TXT"), *c.e_txt);
  } else {
    EXPECT_FALSE(std::filesystem::exists("E.TXT"));
  }
  EXPECT_EQ(run.music.stops, c.music_stops);
  EXPECT_TRUE(std::regex_match(run.music.shown_at_stop, std::regex(c.shown_when_music_stopped)))
      << run.music.shown_at_stop;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEndCases,
    ::testing::Values(
        // Channel 2 still open is written out and closed; nothing is printed.
        EndCase{"Normal", "",
                [](TerminalRun& run) {
                  run.console.screen.put("last line");
                  write_one_row(run.console);
                  end_program();
                },
                0, "last line", " 1 \r\n", 1, ""},
        // The report first, while the music still sounds; then E.TXT written
        // out as far as it got, the music stopped and the closing wait.
        EndCase{"FaultWhileETxtIsOpen", "",
                [](TerminalRun& run) {
                  run.console.screen.put("last line");
                  write_one_row(run.console);
                  fatal_error(ErrorCode::overflow);
                },
                0, "last line\r\nOverflow" + report + closing_wait, " 1 \r\n", 1,
                "last line\r\nOverflow" + report},
        // Closing E.TXT at the normal end fails: that is reported like any
        // fault, and the run ends as after a report.
        EndCase{"FaultWhileEnding", "",
                [](TerminalRun& run) {
                  write_one_row(run.console);
                  run.files.fail_call(1, FileFault::no_space);  // the write-out at the close
                  end_program();
                },
                0, "\r\nDisk full" + report + closing_wait, "", 1, "\r\nDisk full" + report},
        // A file that fails after the report is closed silently: one report,
        // and the closing wait still follows.
        EndCase{"FileFailsAfterTheReport", "",
                [](TerminalRun& run) {
                  write_one_row(run.console);
                  run.files.fail_call(1, FileFault::io_error);
                  fatal_error(ErrorCode::division_by_zero);
                },
                0, "\r\nDivision by zero" + report + closing_wait, "", 1,
                "\r\nDivision by zero" + report},
        // Ctrl+C at a prompt: "*Break*" after the typed text, then the end
        // after a report.
        EndCase{"CtrlC", "12\x03",
                [](TerminalRun& run) { input_number(run.console, " 1,1", true, true); }, 0,
                " 1,1\\? 12\\*Break\\*" + closing_wait, std::nullopt, 1, " 1,1\\? 12\\*Break\\*"},
        // Nothing is taken yet at a start-up fault: nothing is stopped or closed.
        EndCase{"StartupFault", "",
                [](TerminalRun&) { startup_fault(StartupFault::floating_point_not_loaded); }, 255,
                "\r\nrun-time error R6002\r\n- floating point not loaded\r\n", std::nullopt, 0,
                ""}),
    [](const ::testing::TestParamInfo<EndCase>& case_info) {
      return std::string(case_info.param.name);
    });

}  // namespace
}  // namespace breltomi::console
