/*
 * Runs the delay on a test console and checks the counter it leaves behind.
 */
#include <gtest/gtest.h>

#include "app/run_program.h"
#include "support/console_run.h"

namespace breltomi {
namespace {

TEST(BusyDelay, CountsTo8001) {
  tests::ConsoleRun run;
  float counter = 0;
  app::busy_delay(run.console, counter);
  EXPECT_EQ(counter, 8001.0f);
}

}  // namespace
}  // namespace breltomi
