// Small process limits never end the run: under a file-size, a stack or an
// address-space limit the run goes to its end, writes E.TXT and exits 0, with
// its sound silent where the sound libraries cannot work within the limit; at
// a terminal the terminal is given back as it was.

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/child_process.h"
#include "support/program_run.h"
#include "support/pty_session.h"
#include "support/sandbox.h"
#include "support/scoped_environment.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

// The sanitizers' runtimes need more stack and address space than these
// limits leave; the file-size limit is theirs to run too.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool instrumented = true;
#else
constexpr bool instrumented = false;
#endif

struct Limit {
  const char* name;
  int resource;
  rlim_t bytes;
  const char* prlimit_option;
};

// As `ulimit -f 1024`, `ulimit -s 32` and `ulimit -v 20480` set them.
const Limit limits[] = {
    {"FileSize", RLIMIT_FSIZE, 1024 * 1024, "--fsize="},
    {"Stack", RLIMIT_STACK, 32 * 1024, "--stack="},
    {"AddressSpace", RLIMIT_AS, 20480 * 1024, "--as="},
};

// No sound server and no sound card, but the system's whole ALSA
// configuration: the client library still sets itself up before it finds no
// server, and ALSA reads its configuration before it finds no card, which is
// where the limits struck.
Environment no_sound(const ScopedTempDir& directory) {
  const std::string no_card = directory.path() + "/no_card.conf";
  write_file(no_card, "</usr/share/alsa/alsa.conf>\npcm.!default {\n  type hw\n  card 97\n}\n");
  return {{"PULSE_SERVER", no_sound_server}, {"ALSA_CONFIG_PATH", no_card}};
}

constexpr const char* matrix = "2\n1\n0\n1\n3\n1\n0\n1\n4\n";

class LimitedRun : public ::testing::TestWithParam<Limit> {
 protected:
  void SetUp() override {
    if (instrumented && GetParam().resource != RLIMIT_FSIZE) {
      GTEST_SKIP() << "the sanitizer's runtime does not fit in this limit";
    }
  }
};

TEST_P(LimitedRun, RedirectedEndsNormallyAndWritesTheFile) {
  const Limit& limit = GetParam();
  ScopedTempDir directory;
  ChildOptions options;
  options.environment = no_sound(directory);
  const RedirectedRun run = run_to_end(
      {"prlimit", limit.prlimit_option + std::to_string(limit.bytes), "--", program_path()},
      std::string(matrix) + "k", options);
  EXPECT_EQ(run.status, ExitStatus::exited_with(0)) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output.find("PRESS A KEY TO CONTINUE"), std::string::npos) << run.output;
  EXPECT_EQ(file_bytes(directory.path() + "/E.TXT"),
            " 2             1             0 \r\n 1             3             1 \r\n"
            " 0             1             4 \r\n");
}

TEST_P(LimitedRun, AtATerminalEndsNormallyAndGivesTheTerminalBack) {
  const Limit& limit = GetParam();
  ScopedTempDir directory;
  const std::string program = program_path();
  PtyOptions options;
  options.environment = no_sound(directory);
  PtySession session(
      [&] {
        const rlimit value{limit.bytes, limit.bytes};
        if (::setrlimit(limit.resource, &value) != 0) return 125;
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        return 127;
      },
      options);
  ASSERT_TRUE(session.wait_for_text(" 1,1? ")) << session.screen();
  session.send("2\r1\r0\r1\r3\r1\r0\r1\r4\r");
  ASSERT_TRUE(session.wait_for_text("PRESS A KEY TO CONTINUE", 60s)) << session.screen();
  session.send("k");
  EXPECT_EQ(session.wait_exit(), ExitStatus::exited_with(0)) << session.screen();
  EXPECT_EQ(session.modes(), session.initial_modes());
  EXPECT_NE(file_bytes(directory.path() + "/E.TXT"), "");
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitedRun, ::testing::ValuesIn(limits),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace breltomi::tests
