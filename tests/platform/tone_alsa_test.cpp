#include "platform/audio_tone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "support/alsa_capture.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;
using platform::AudioTone;
using platform::AudioToneMonitor;
using platform::AudioToneOptions;
using platform::Nanoseconds;
using platform::SystemPcm;
using platform::SystemPcmOptions;

Nanoseconds steady_now() {
  return std::chrono::duration_cast<Nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

TEST(AudioTone, WithoutADevicePlaysSilentlyAndSaysNothing) {
  ::testing::internal::CaptureStderr();
  {
    const auto monitor = std::make_shared<AudioToneMonitor>();
    AudioTone tone({.streams = std::make_shared<SystemPcm>(
                        SystemPcmOptions{.sound_server = false, .device = "no_such_device_here"}),
                    .monitor = monitor});
    EXPECT_FALSE(monitor->wait_until_open());
    tone.sound(1139, steady_now());
    tone.silence(steady_now());
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Changes given ahead of time come out at their moments in the stream: each
// stretch lasts its time to a sample, at its pitch, with the phase carried
// over a change of pitch and divisor 18 as silence.
TEST(AudioTone, RendersEachChangeAtItsMomentInTheStream) {
  ScopedAlsaCapture capture;
  constexpr unsigned rate = 48000;
  constexpr std::int16_t amplitude = 3000;
  {
    const auto monitor = std::make_shared<AudioToneMonitor>();
    AudioTone tone({.streams = std::make_shared<SystemPcm>(SystemPcmOptions{.rate = rate}),
                    .amplitude = amplitude,
                    .monitor = monitor});
    ASSERT_TRUE(monitor->wait_until_open());
    const Nanoseconds base = steady_now() + 30ms;
    tone.sound(1207, base);          // 988.5 Hz for 100 ms
    tone.sound(1139, base + 100ms);  // 1047.6 Hz for 100 ms, no break between
    tone.silence(base + 200ms);
    tone.sound(18, base + 250ms);    // far above hearing: silent
    tone.sound(1015, base + 300ms);  // 1175.5 Hz for 150 ms
    tone.silence(base + 450ms);
    std::this_thread::sleep_for(base + 550ms - steady_now());
  }
  const std::vector<std::int16_t> samples = capture.samples();
  for (const std::int16_t s : samples) ASSERT_TRUE(s == 0 || std::abs(s) == amplitude) << s;

  std::vector<SampleRun> runs = sample_runs(samples);
  std::erase_if(runs, [](const SampleRun& run) { return !run.sounding; });
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(static_cast<double>(runs[0].length), 200 * rate / 1000, 1);
  EXPECT_NEAR(static_cast<double>(runs[1].length), 150 * rate / 1000, 1);
  // Silence between the two stretches: 200 ms to 300 ms.
  EXPECT_NEAR(static_cast<double>(runs[1].first - (runs[0].first + runs[0].length)),
              100 * rate / 1000, 1);

  const std::size_t tenth = rate / 10;
  EXPECT_NEAR(square_wave_hz(samples, runs[0].first, tenth, rate), 1193180.0 / 1207, 2.0);
  EXPECT_NEAR(square_wave_hz(samples, runs[0].first + tenth, tenth, rate), 1193180.0 / 1139, 2.0);
  EXPECT_NEAR(square_wave_hz(samples, runs[1].first, runs[1].length, rate), 1193180.0 / 1015, 2.0);

  // No half period is cut short or drawn out by the change of pitch: the
  // phase goes on rather than starting over.
  const double longest_half = rate / (1193180.0 / 1207) / 2.0;
  const double shortest_half = rate / (1193180.0 / 1139) / 2.0;
  std::size_t run_start = runs[0].first;
  for (std::size_t i = runs[0].first + 1; i < runs[0].first + runs[0].length; ++i) {
    if ((samples[i] > 0) == (samples[i - 1] > 0)) continue;
    if (run_start != runs[0].first) {
      const double half = static_cast<double>(i - run_start);
      EXPECT_GE(half, std::floor(shortest_half)) << "at sample " << i;
      EXPECT_LE(half, std::ceil(longest_half)) << "at sample " << i;
    }
    run_start = i;
  }
}

}  // namespace
}  // namespace breltomi::tests

namespace breltomi::tests {
namespace {

// Processor time of the whole process over `wall` of doing nothing here.
double idle_cpu_share(std::chrono::milliseconds wall) {
  const std::clock_t before = std::clock();
  std::this_thread::sleep_for(wall);
  return static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC /
         std::chrono::duration<double>(wall).count();
}

// While the speaker is off no stream runs and the audio thread sleeps: before
// the first sound and again once a sound has ended.
TEST(AudioTone, StreamsOnlyWhileTheSpeakerIsOn) {
  ScopedAlsaCapture capture;
  const auto monitor = std::make_shared<AudioToneMonitor>();
  AudioTone tone({.monitor = monitor});
  ASSERT_TRUE(monitor->wait_until_open());
  EXPECT_FALSE(monitor->streaming());
  EXPECT_LT(idle_cpu_share(1000ms), 0.001);

  tone.sound(1139, steady_now());
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(monitor->streaming());
  tone.silence(steady_now());
  const auto deadline = std::chrono::steady_clock::now() + 200ms;
  while (monitor->streaming() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(monitor->streaming());
  EXPECT_LT(idle_cpu_share(1000ms), 0.001);
}

}  // namespace
}  // namespace breltomi::tests
