// The tone generator on a sound server started for the test, in process, where
// it can tell how long each change took from its tick to its sound: the
// server's own account of the stream's delay, its sink included. The 30 ms
// goal is measured from recordings in bench/music_timing_bench; here only a
// delay far beyond it (a cushion or a sink latency gone wrong) fails.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/tunes.h"
#include "music/music.h"
#include "platform/audio_tone.h"
#include "platform/steady_tick.h"
#include "support/no_screen.h"
#include "support/scoped_environment.h"
#include "support/sound_server.h"
#include "support/sound_server_params.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

class ServerTone : public ::testing::TestWithParam<SoundServerKind> {};

TEST_P(ServerTone, EveryChangeSoundsSoonAfterItsTickAndTheStreamCorksAfter) {
  SoundServer server(GetParam());
  ASSERT_TRUE(server.ready()) << server.problem();
  ScopedEnvironment environment;
  for (const auto& [name, value] : server.client_environment()) environment.set(name, value);
  // Through ALSA this would be the pulse plugin; the generator must not need it.
  environment.set("ALSA_CONFIG_PATH", "/nonexistent/breltomi-no-alsa-config");

  const auto monitor = std::make_shared<platform::AudioToneMonitor>();
  platform::AudioTone tone({.monitor = monitor});
  ASSERT_TRUE(monitor->wait_until_open());
  EXPECT_EQ(server.corked_streams(), 1) << "before the tune";
  // As at the program's first prompt: PulseAudio's null sink, idle when the
  // stream came, wakes next up to 2 s later, and only then takes the
  // stream's latency.
  std::this_thread::sleep_for(2500ms);
  {
    platform::SteadyTick tick(tone.clock());
    NoScreen no_screen;
    music::Music music(tick, tone, no_screen);
    music.play(app::second_tune);
  }
  const auto played = std::chrono::steady_clock::now();
  while (monitor->streaming() && std::chrono::steady_clock::now() - played < 2s) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(monitor->streaming());
  EXPECT_GT(monitor->worst_latency(), 2ms) << "the server reported no delay at all";
  EXPECT_LE(monitor->worst_latency(), 60ms);
  EXPECT_EQ(server.running_streams(), 0) << "after the tune";
  EXPECT_EQ(server.corked_streams(), 1) << "after the tune";
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerTone, every_sound_server, sound_server_name);

}  // namespace
}  // namespace breltomi::tests
