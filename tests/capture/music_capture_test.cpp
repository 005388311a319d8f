// A whole tune through the real tick and the ALSA tone generator, captured
// from a file device and compared with the entries the tick started.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/tunes.h"
#include "music/music.h"
#include "platform/audio_tone.h"
#include "platform/posix/system_pcm.h"
#include "platform/steady_tick.h"
#include "support/alsa_capture.h"
#include "support/no_screen.h"
#include "support/recording_tone.h"
#include "support/simulated_tick.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

TEST(MusicCapture, ThirdTuneSoundsEachEntryForItsTicksAtItsPitch) {
  ScopedAlsaCapture capture;
  constexpr unsigned rate = 48000;
  RecordingTone recorder;
  {
    const auto monitor = std::make_shared<platform::AudioToneMonitor>();
    platform::AudioTone alsa(
        {.streams = std::make_shared<platform::SystemPcm>(platform::SystemPcmOptions{.rate = rate}),
         .monitor = monitor});
    ASSERT_TRUE(monitor->wait_until_open());
    recorder.forward = &alsa;
    platform::SteadyTick tick;
    NoScreen no_screen;
    music::Music music(tick, recorder, no_screen);
    music.play(app::third_tune);
    while (music.queue.running()) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(60ms);
  }
  // What the tick started: 8 entries, then the speaker off when the queue ran
  // dry, and off again as the music was taken down.
  ASSERT_EQ(recorder.changes.size(), 10u);
  const std::vector<std::int16_t> samples = capture.samples();
  std::vector<SampleRun> runs = sample_runs(samples);
  ASSERT_GE(runs.size(), 8u);
  ASSERT_FALSE(runs.front().sounding);
  runs.erase(runs.begin());  // the silence before the tune

  const double samples_per_tick = rate * 2048.0 / 1193180.0;
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const ToneChange& change = recorder.changes[i];
    const double ticks =
        static_cast<double>(tick_number(recorder.changes[i + 1].at) - tick_number(change.at));
    const bool sounding = change.divisor != 18;
    ASSERT_EQ(runs[i].sounding, sounding);
    EXPECT_NEAR(static_cast<double>(runs[i].length), ticks * samples_per_tick, 2.0);
    if (sounding) {
      EXPECT_NEAR(square_wave_hz(samples, runs[i].first, runs[i].length, rate),
                  1193180.0 / change.divisor, 2.0);
    }
  }
  // The last tone is followed by its gap and then by silence to the end.
  EXPECT_FALSE(runs[7].sounding);
}

}  // namespace
}  // namespace breltomi::tests
