// A sound device that never takes a sample must not hold up the end of the
// run: ALSA's default device here is a file plugin writing into a FIFO that
// nobody reads, so the audio thread is stuck in the device for good; or a
// sound server that takes the connection and never answers.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "support/child_process.h"
#include "support/program_run.h"
#include "support/sandbox.h"
#include "support/scoped_environment.h"

namespace breltomi::tests {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* entries = "2\n1\n0\n1\n3\n1\n0\n1\n4\nk";

#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer a run that leaves the audio thread behind in the
// device ends up to 0.24 s later than one without a device: the runtime's own
// work at exit, once the sound server's client library (and libX11 with it)
// is loaded.
constexpr std::chrono::milliseconds end_allowance{600};
#else
// The end waits 80 ms for a thread stuck in the device; the rest is room for
// a busy machine. A device that held the end up would cost seconds.
constexpr std::chrono::milliseconds end_allowance{200};
#endif

struct TimedRun {
  RedirectedRun run;
  Clock::duration took;

  // From the last byte of output (the final prompt, after which the key is
  // read at once) to the end of the process: the end of the run alone, so
  // that how long the tunes took on a busy machine does not count.
  Clock::duration ending() const {
    return took - run.time_of_output_byte(run.output.empty() ? 0 : run.output.size() - 1);
  }
};

TimedRun run_with_alsa_config(const std::string& config_path,
                              Environment environment = {{"PULSE_SERVER", no_sound_server}}) {
  environment.emplace_back("ALSA_CONFIG_PATH", config_path);
  // ThreadSanitizer's runtime pauses a second at exit for threads still
  // running, such as the audio thread left in the device.
  const char* tsan_options = std::getenv("TSAN_OPTIONS");
  environment.emplace_back("TSAN_OPTIONS",
                           std::string(tsan_options ? tsan_options : "") + ":atexit_sleep_ms=0");
  const Clock::time_point start = Clock::now();
  RedirectedRun run = run_redirected(entries, {}, std::chrono::seconds(40), environment);
  return {run, Clock::now() - start};
}

// An ALSA configuration whose default device is a card that is not there.
std::string missing_card_config(const ScopedTempDir& directory) {
  const std::string path = directory.path() + "/missing.conf";
  write_file(path, "pcm.!default {\n  type hw\n  card 97\n}\n");
  return path;
}

// A run that ended normally, said nothing, and came out as `silent` did, a
// run without a device, no later than the end allows.
void expect_ends_as_without_a_device(const TimedRun& timed, const TimedRun& silent) {
  ASSERT_EQ(timed.run.status, ExitStatus::exited_with(0));
  EXPECT_EQ(timed.run.errors, "");
  EXPECT_EQ(timed.run.output, silent.run.output);
  EXPECT_LT(timed.ending() - silent.ending(), end_allowance)
      << std::chrono::duration<double>(timed.ending()).count() << " s, without a device "
      << std::chrono::duration<double>(silent.ending()).count() << " s";
}

TEST(BlockedDevice, TheRunEndsAsSoonAsWithoutADeviceAndSaysNothing) {
  ScopedTempDir directory;
  const std::string fifo = directory.path() + "/nobody_reads";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string blocking = directory.path() + "/blocking.conf";
  write_file(blocking, "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" + fifo +
                           "\"\n  format raw\n}\n");
  const TimedRun silent = run_with_alsa_config(missing_card_config(directory));
  ASSERT_EQ(silent.run.status, ExitStatus::exited_with(0));
  EXPECT_EQ(silent.run.errors, "");
  expect_ends_as_without_a_device(run_with_alsa_config(blocking), silent);
}

TEST(BlockedDevice, ASoundServerThatNeverAnswersHoldsNothingUp) {
  ScopedTempDir directory;
  const std::string missing = missing_card_config(directory);
  // Connections wait in the backlog, taken by nobody.
  const std::string path = directory.path() + "/native";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 8), 0);

  const TimedRun silent = run_with_alsa_config(missing);
  const TimedRun hung = run_with_alsa_config(missing, {{"PULSE_SERVER", "unix:" + path}});
  ::close(listener);
  expect_ends_as_without_a_device(hung, silent);
}

// The sound server's client library, left to itself, reports on stderr a
// runtime directory it will not use, such as one owned by someone else.
TEST(BlockedDevice, AClientLibraryWithNothingToUseSaysNothing) {
  ScopedTempDir directory;
  const std::string missing = missing_card_config(directory);
  const std::string runtime = directory.path() + "/run";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const uid_t someone_else = ::getuid() == 0 ? 65534 : 0;
  if (::chown(runtime.c_str(), someone_else, someone_else) != 0) {
    GTEST_SKIP() << "cannot give a directory to another user here";
  }
  const TimedRun run =
      run_with_alsa_config(missing, {{"XDG_RUNTIME_DIR", runtime}, {"HOME", runtime}});
  ASSERT_EQ(run.run.status, ExitStatus::exited_with(0));
  EXPECT_EQ(run.run.errors, "");
}

}  // namespace
}  // namespace breltomi::tests
