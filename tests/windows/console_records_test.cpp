// The Windows console's records read as on Windows, by the Windows build's
// console_records program (console_records.cpp) under Wine in a
// pseudo-terminal, where Wine gives it a console.

#include <gtest/gtest.h>

#include <chrono>

#include "support/pty_session.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

TEST(WineConsoleRecords, AreReadAsOnWindows) {
  PtyOptions options;
  options.rows = 60;
  options.columns = 200;
  PtySession session(BRELTOMI_CONSOLE_RECORDS, options);
  const ExitStatus status = session.wait_exit(60s);
  EXPECT_EQ(status, ExitStatus::exited_with(0)) << session.screen();
  EXPECT_GE(session.find_row("[  PASSED  ] 6 tests."), 0) << session.screen();
}

}  // namespace
}  // namespace breltomi::tests
