#include <gtest/gtest.h>

#include "app/run_program.h"
#include "console/console.h"
#include "platform/posix_file_system.h"
#include "support/fake_terminal.h"

namespace breltomi {
namespace {

TEST(BusyDelay, CountsTo8001) {
  float counter = 0;
  app::busy_delay(counter);
  EXPECT_EQ(counter, 8001.0f);
}

}  // namespace
}  // namespace breltomi
