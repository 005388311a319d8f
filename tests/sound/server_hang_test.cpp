// A sound server that hangs without dying, for longer than the program waits
// for a stream that takes nothing (3 s): the stream is given up, and the
// notes after it play on the ALSA device instead, while the run prints what
// it always prints and ends as always.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/alsa_capture.h"
#include "support/program_run.h"
#include "support/server_program.h"
#include "support/sound_server.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

TEST(ServerHang, AServerHungForLongerThanTheStallLimitIsGivenUpForTheDevice) {
  if (!exact_timing_checked) GTEST_SKIP() << "the hang is timed against the tunes";
  SoundServer server(SoundServerKind::pulseaudio);
  ASSERT_TRUE(server.ready()) << server.problem();
  ScopedTempDir directory;
  // The device falls back on: ALSA's file plugin, which keeps what it plays.
  const std::string raw = directory.path() + "/device.raw";
  const std::string config = directory.path() + "/asoundrc";
  write_file(config, "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" + raw +
                         "\"\n  format raw\n}\n");
  Environment environment = server.client_environment();
  std::erase_if(environment,
                [](const auto& variable) { return variable.first == "ALSA_CONFIG_PATH"; });
  environment.emplace_back("ALSA_CONFIG_PATH", config);
  ProgramOnServer program(environment);
  std::this_thread::sleep_for(3500ms);
  ASSERT_TRUE(program.enter_matrix()) << "the program ended early:\n" << program.output();
  // From 2 s into the first tune for 7 s: given up 3 s in, the device is
  // opened 2 s later, when a connection to the hung server has timed out.
  std::this_thread::sleep_until(program.entered() + 2s);
  server.pause();
  std::this_thread::sleep_for(7s);
  server.resume();
  std::this_thread::sleep_until(program.entered() + 23s);
  EXPECT_EQ(program.give_key(), ExitStatus::exited_with(0)) << program.output();
  EXPECT_EQ(program.output().find("breltomi:"), std::string::npos) << program.output();

  const std::string bytes = file_bytes(raw);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  int tones = 0;
  for (const SampleRun& run : sample_runs(samples)) tones += run.sounding ? 1 : 0;
  // The third tune at least (4 notes), and whatever of the second comes
  // after the device opened.
  EXPECT_GE(tones, 4) << samples.size() << " samples on the device";
}

}  // namespace
}  // namespace breltomi::tests
