// The real terminal layer, run in a pseudo-terminal: raw mode, reads, size,
// writes, and the terminal given back however the process ends. The last
// group runs the program itself.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/posix_terminal.h"
#include "support/program_run.h"
#include "support/pty_session.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;
using platform::PosixTerminal;
using platform::ReadStatus;

std::string hex_byte(unsigned char b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02x", b);
  return text;
}

PtyOptions window(int rows, int columns) {
  PtyOptions options;
  options.rows = rows;
  options.columns = columns;
  return options;
}

void set_nonblocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

TEST(PosixTerminal, RawModePassesControlKeysThroughUnechoed) {
  PtySession session([] {
    PosixTerminal terminal;
    terminal.write("ready\r\n");
    std::string got = "got";
    for (int i = 0; i < 6; ++i) {
      platform::ReadResult r = terminal.read_byte(5000);
      if (r.status != ReadStatus::byte) return 2;
      got += " " + hex_byte(r.byte);
    }
    terminal.write(got + "\r\n");
    return 0;
  });
  ASSERT_TRUE(session.wait_for_text("ready")) << session.screen();
  EXPECT_EQ(session.modes(), raw_modes);
  // Ctrl+C, Ctrl+S, Ctrl+Q, Enter, Ctrl+\, Ctrl+Z.
  session.send("\x03\x13\x11\r\x1c\x1a");
  ASSERT_TRUE(session.wait_for_text("got")) << session.screen();
  EXPECT_EQ(session.row(1), "got 03 13 11 0d 1c 1a") << session.screen();
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
  EXPECT_EQ(session.modes(), session.initial_modes());
}

TEST(PosixTerminal, ReadsTimeOutAndEndAtHangUp) {
  PtySession session([] {
    // A hang-up would otherwise end the child before it sees the end of input.
    ::signal(SIGHUP, SIG_IGN);
    PosixTerminal terminal;
    const auto start = std::chrono::steady_clock::now();
    if (terminal.read_byte(100).status != ReadStatus::timeout) return 2;
    if (std::chrono::steady_clock::now() - start < 90ms) return 3;
    if (terminal.read_byte(0).status != ReadStatus::timeout) return 4;
    if (terminal.wait_readable(50)) return 5;
    terminal.write("waiting\r\n");
    if (!terminal.wait_readable(5000)) return 6;
    platform::ReadResult key = terminal.read_byte(0);
    if (key.status != ReadStatus::byte || key.byte != 'a') return 7;
    terminal.write("took a\r\n");
    if (terminal.read_byte(5000).status != ReadStatus::end) return 8;
    return 0;
  });
  ASSERT_TRUE(session.wait_for_text("waiting")) << session.screen();
  session.send("a");
  ASSERT_TRUE(session.wait_for_text("took a")) << session.screen();
  session.hang_up();
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
}

struct SizeCase {
  int rows;
  int columns;
};

class PosixTerminalSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PosixTerminalSize, IsTheWindowSize) {
  const SizeCase c = GetParam();
  PtySession session(
      [] {
        PosixTerminal terminal;
        const platform::ScreenSize size = terminal.size();
        terminal.write("size " + std::to_string(size.rows) + "x" + std::to_string(size.columns));
        return 0;
      },
      window(c.rows, c.columns));
  const std::string expected = "size " + std::to_string(c.rows) + "x" + std::to_string(c.columns);
  EXPECT_TRUE(session.wait_for_text(expected)) << session.screen();
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
}

INSTANTIATE_TEST_SUITE_P(Windows, PosixTerminalSize,
                         ::testing::Values(SizeCase{25, 80}, SizeCase{40, 120}, SizeCase{20, 60}));

TEST(PosixTerminal, SizeIs25By80WhenOutputIsNotATerminal) {
  PtySession session(
      [] {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        PosixTerminal terminal;
        const platform::ScreenSize size = terminal.size();
        return terminal.output_is_console() || size.rows != 25 || size.columns != 80 ? 1 : 0;
      },
      window(40, 120));
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
}

TEST(PosixTerminal, WritesEveryByteThroughAFullNonBlockingTerminal) {
  constexpr int count = 200000;
  PtySession session([] {
    PosixTerminal terminal;
    // Set by someone else on the terminal's shared open file: the writes must
    // cope, and the flag is theirs, so the end leaves it as it is.
    set_nonblocking(STDOUT_FILENO);
    terminal.write(std::string(count, 'x'));
    terminal.write("\r\ndone");
    return 0;
  });
  ASSERT_TRUE(session.wait_for_text("done", 20s)) << session.screen();
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0));
  EXPECT_EQ(std::count(session.output().begin(), session.output().end(), 'x'), count);
  TerminalModes expected = session.initial_modes();
  expected.nonblocking = true;
  EXPECT_EQ(session.modes(), expected);
}

// Sets up what a run leaves on the terminal: raw mode, a text window of rows
// 1-24, a hidden cursor at row 10, column 5.
PosixTerminal* dirty_terminal() {
  auto* terminal = new PosixTerminal;
  terminal->write("\x1b[1;24r\x1b[?25l\x1b[10;5Hready");
  return terminal;
}

// The terminal as the shell must find it again, and the cursor where it was.
// The C++ runtime reports an uncaught exception on the terminal, so the cursor
// is checked only when nothing but the restore may write.
void expect_given_back(const PtySession& session, const CursorPosition* cursor_before) {
  EXPECT_EQ(session.modes(), session.initial_modes());
  if (cursor_before != nullptr) {
    EXPECT_EQ(session.cursor(), *cursor_before);
  }
  const std::string tail = session.output().substr(session.output().rfind("ready"));
  EXPECT_NE(tail.find("\x1b[r"), std::string::npos) << "scroll region not reset";
  EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos) << "cursor not shown";
}

class PosixTerminalSignal : public ::testing::TestWithParam<int> {};

TEST_P(PosixTerminalSignal, FromOutsideRestoresAndDiesByIt) {
  const int signal_number = GetParam();
  PtySession session([] {
    dirty_terminal();
    for (;;) ::pause();
    return 0;
  });
  ASSERT_TRUE(session.wait_for_text("ready")) << session.screen();
  const CursorPosition before = session.cursor();
  ASSERT_EQ(before, (CursorPosition{9, 9}));
  ASSERT_EQ(session.modes(), raw_modes);
  session.send_signal(signal_number);
  EXPECT_EQ(session.wait_exit(), ExitStatus::killed_by(signal_number));
  expect_given_back(session, &before);
}

INSTANTIATE_TEST_SUITE_P(Signals, PosixTerminalSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV,
                                           SIGBUS, SIGFPE, SIGILL, SIGABRT),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

[[noreturn]] void throw_failure() {
  throw std::runtime_error("unhandled");
}
void escape_noexcept() noexcept {
  throw_failure();
}

struct EndCase {
  const char* name;
  void (*end)(PosixTerminal* terminal);
  ExitStatus expected;
  bool quiet = true;  // nothing else writes to the terminal on the way out
};

void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.name;
}

class PosixTerminalEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(PosixTerminalEnd, RestoresTheTerminal) {
  const EndCase c = GetParam();
  PtySession session([&c] {
    PosixTerminal* terminal = dirty_terminal();
    c.end(terminal);
    return 0;
  });
  ASSERT_TRUE(session.wait_for_text("ready")) << session.screen();
  EXPECT_EQ(session.wait_exit(), c.expected);
  const CursorPosition ready_end{9, 9};
  expect_given_back(session, c.quiet ? &ready_end : nullptr);
}

volatile std::uintptr_t bad_address = 16;

void end_by_destructor(PosixTerminal* terminal) {
  delete terminal;
}
void end_by_restore(PosixTerminal* terminal) {
  terminal->restore();
  terminal->restore();
}
void end_by_exit(PosixTerminal*) {
  std::exit(3);
}
void end_by_uncaught_exception(PosixTerminal*) {
  escape_noexcept();
}
void end_by_abort(PosixTerminal*) {
  std::abort();
}
void end_by_bad_pointer(PosixTerminal*) {
  *reinterpret_cast<volatile int*>(bad_address) = 1;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PosixTerminalEnd,
    ::testing::Values(EndCase{"Destructor", end_by_destructor, ExitStatus::exited_with(0)},
                      EndCase{"ExplicitRestore", end_by_restore, ExitStatus::exited_with(0)},
                      EndCase{"Exit", end_by_exit, ExitStatus::exited_with(3)},
                      EndCase{"UncaughtException", end_by_uncaught_exception,
                              ExitStatus::killed_by(SIGABRT), false},
                      EndCase{"Abort", end_by_abort, ExitStatus::killed_by(SIGABRT)},
                      EndCase{"BadPointer", end_by_bad_pointer, ExitStatus::killed_by(SIGSEGV)}),
    [](const auto& p) { return std::string(p.param.name); });

// The program itself, started as a user would start it from a shell.
class ProgramInPty : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* exe = std::getenv("BRELTOMI_EXE");
    if (exe == nullptr || *exe == '\0') GTEST_SKIP() << "BRELTOMI_EXE is not set";
    exe_ = exe;
    char pattern[] = "/tmp/breltomi-pty-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }

  // Starts the program and waits for its first prompt.
  std::unique_ptr<PtySession> start_at_first_prompt() {
    PtyOptions options;
    options.working_directory = directory_;
    auto session = std::make_unique<PtySession>(exe_, options);
    const auto started = std::chrono::steady_clock::now();
    if (!session->wait_for_text(" 1,1? ")) {
      ADD_FAILURE() << "no first prompt:\n" << session->screen();
      return session;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "the first prompt came late";
    return session;
  }

  std::string exe_;
  std::string directory_;
};

TEST_F(ProgramInPty, TakesKeysRawAndEchoesThemItself) {
  auto session = start_at_first_prompt();
  EXPECT_TRUE(session->find_row("Input 3x3 matrix row by row") >= 0) << session->screen();
  EXPECT_EQ(session->modes(), raw_modes);
  session->send("7\r");
  ASSERT_TRUE(session->wait_for_text("1,2?")) << session->screen();
  // A driver echo would show the 7 twice and break the line at Enter.
  EXPECT_EQ(session->row(session->find_row("1,2?")), " 1,1? 7 1,2?") << session->screen();
}

class ProgramSignal : public ProgramInPty, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramSignal, AtThePromptRestoresAndDiesByIt) {
  auto session = start_at_first_prompt();
  // Sent once the program waits at the prompt, its audio thread made. While
  // a thread is being made every signal is blocked for a moment; the kernel
  // holds one sent then until it can be taken, but qemu-user ends the process
  // at once on a blocked SIGSEGV, without the handler.
  const auto started = std::chrono::steady_clock::now();
  while (thread_ids(session->pid(), "breltomi audio").empty() &&
         std::chrono::steady_clock::now() - started < 10s) {
    session->pump_for(10ms);
  }
  session->pump_for(100ms);
  session->send_signal(GetParam());
  EXPECT_EQ(session->wait_exit(), ExitStatus::killed_by(GetParam())) << session->screen();
  EXPECT_EQ(session->modes(), session->initial_modes());
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

TEST_F(ProgramInPty, CtrlCIsAKeyNotAnInterrupt) {
  auto session = start_at_first_prompt();
  session->send("\x03");
  session->pump_for(500ms);
  EXPECT_NE(session->wait_exit(0ms), ExitStatus::killed_by(SIGINT)) << session->screen();
}

}  // namespace
}  // namespace breltomi::tests
