#include "platform/audio_tone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <span>
#include <sstream>
#include <string>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <pthread.h>

#include "app/tunes.h"
#include "music/music.h"
#include "platform/posix/system_pcm.h"
#include "platform/steady_tick.h"
#include "support/alsa_capture.h"
#include "support/child_process.h"
#include "support/no_screen.h"
#include "support/sandbox.h"
#include "support/spectrum.h"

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
    tone.sound(1139, steady_now(), platform::until_next_change);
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
    tone.sound(1207, base, platform::until_next_change);  // 988.5 Hz for 100 ms
    tone.sound(1139, base + 100ms,
               platform::until_next_change);  // 1047.6 Hz for 100 ms, no break between
    tone.silence(base + 200ms);
    tone.sound(18, base + 250ms, platform::until_next_change);    // far above hearing: silent
    tone.sound(1015, base + 300ms, platform::until_next_change);  // 1175.5 Hz for 150 ms
    tone.silence(base + 450ms);
    // Time for the last stretch to be played out and the stream paused, with
    // room for a slow (sanitizer) build: what is not yet in the device when
    // the generator goes is not in the capture.
    std::this_thread::sleep_for(base + 1000ms - steady_now());
  }
  const std::vector<std::int16_t> samples = capture.samples();
  std::vector<SampleRun> runs = sample_runs(samples);
  std::erase_if(runs, [](const SampleRun& run) { return !run.sounding; });
  ASSERT_EQ(runs.size(), 2u);
  // The first pitch, from 10 ms in to before the change: the generator's
  // level, and nothing but its odd harmonics.
  const Purity first_pitch = odd_harmonic_purity(
      std::span(samples).subspan(runs[0].first + rate / 100, 4096), rate, 1193180.0 / 1207);
  const double fundamental = 4.0 / std::numbers::pi * amplitude;
  EXPECT_NEAR(first_pitch.fundamental, fundamental, 0.005 * fundamental);
  EXPECT_LT(first_pitch.not_odd_db, -60.0);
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

// How often the threads have been put on a processor so far, all together.
std::int64_t slices_of(const std::vector<pid_t>& threads) {
  std::int64_t slices = 0;
  for (const pid_t tid : threads) slices += thread_runs(::getpid(), tid).slices;
  return slices;
}

// Whether the threads stay asleep for a whole second. Work that is still
// finishing (the stream paused, a sound's end) is let go first: the
// threads must have come to rest within 3 s, then not wake once. Counted by
// the scheduler, so other work on the machine cannot make it pass or fail.
bool sleep_for_a_second(const std::vector<pid_t>& threads) {
  const auto give_up = std::chrono::steady_clock::now() + 3s;
  std::int64_t seen = slices_of(threads);
  for (;;) {
    std::this_thread::sleep_for(100ms);
    const std::int64_t now = slices_of(threads);
    if (now == seen) break;
    if (std::chrono::steady_clock::now() > give_up) return false;
    seen = now;
  }
  std::this_thread::sleep_for(1s);
  return slices_of(threads) == seen;
}

// A thread's niceness, from the scheduler's record of it.
int niceness_of(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may hold spaces; the fields after it do not.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i < 19; ++i) fields >> field;  // state ... priority
  int nice = 0;
  fields >> nice;
  return nice;
}

// The threads that keep time run ahead of ordinary work where this user may
// raise a thread's priority, and as the process does where not; the thread
// that feeds the device in real time where the user may have that.
TEST(AudioTone, TheThreadsThatKeepTimeRunAheadWhereAllowed) {
  int nice_allowed = 0;
  int real_time_allowed = 0;
  std::thread([&] {
    nice_allowed = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -11) == 0;
    const sched_param fifo{.sched_priority = 5};
    real_time_allowed = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &fifo) == 0;
  }).join();
  const int expected = nice_allowed ? -11 : ::getpriority(PRIO_PROCESS, 0);
  ScopedAlsaCapture capture;
  const auto monitor = std::make_shared<AudioToneMonitor>();
  AudioTone tone({.monitor = monitor});
  ASSERT_TRUE(monitor->wait_until_open());
  platform::SteadyTick tick;
  tick.start();
  for (const char* name : {"breltomi audio", "breltomi tick"}) {
    SCOPED_TRACE(name);
    const std::vector<pid_t> threads = thread_ids(::getpid(), name);
    ASSERT_EQ(threads.size(), 1u);
    const bool real_time = real_time_allowed && std::string(name) == "breltomi audio";
    // The tick's thread sets itself as it begins, which may be a moment on.
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (niceness_of(threads[0]) != expected && !real_time &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(::sched_getscheduler(threads[0]), real_time ? SCHED_FIFO : SCHED_OTHER);
    if (!real_time) {
      EXPECT_EQ(niceness_of(threads[0]), expected);
    }
  }
  tick.stop();
}

// While the speaker is off no stream runs and the audio thread sleeps: before
// the first sound and again once a sound has ended.
TEST(AudioTone, StreamsOnlyWhileTheSpeakerIsOn) {
  ScopedAlsaCapture capture;
  const auto monitor = std::make_shared<AudioToneMonitor>();
  AudioTone tone({.monitor = monitor});
  ASSERT_TRUE(monitor->wait_until_open());
  // The audio thread alone: a sanitizer's runtime has threads of its own.
  const std::vector<pid_t> audio = thread_ids(::getpid(), "breltomi audio");
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_FALSE(monitor->streaming());
  EXPECT_TRUE(sleep_for_a_second(audio));

  // The count does see a thread that works: a sound wakes it again and again.
  const std::int64_t resting = slices_of(audio);
  tone.sound(1139, steady_now(), platform::until_next_change);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(monitor->streaming());
  EXPECT_GT(slices_of(audio), resting + 1);
  tone.silence(steady_now());
  const auto deadline = std::chrono::steady_clock::now() + 200ms;
  while (monitor->streaming() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(monitor->streaming());
  EXPECT_TRUE(sleep_for_a_second(audio));
}

}  // namespace
}  // namespace breltomi::tests

namespace breltomi::tests {
namespace {

// Where no thread can be made (here: an unprivileged user allowed no more
// processes), the tone generator is silent and the tick runs on the
// program's own waits, so a foreground tune still takes its time and the
// caller goes on; nothing is thrown.
TEST(AudioTone, WithoutAThreadIsSilentAndAForegroundTuneKeepsItsTime) {
  const std::optional<std::string> result = run_in_child(
      [] {
        const rlimit none{1, 1};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) return std::string("no limit");
        pthread_t probe;
        if (::pthread_create(
                &probe, nullptr, [](void*) -> void* { return nullptr; }, nullptr) == 0) {
          ::pthread_join(probe, nullptr);
          return std::string("threads can still be made");
        }
        try {
          const auto monitor = std::make_shared<AudioToneMonitor>();
          AudioTone tone({.monitor = monitor});
          if (monitor->wait_until_open()) return std::string("a stream opened");
          platform::SteadyTick tick(tone.clock());
          NoScreen no_screen;
          music::Music music(tick, tone, no_screen);
          const auto start = std::chrono::steady_clock::now();
          // Returns as its final tone starts: three quarter notes less a gap,
          // 860 ticks, 1.48 s.
          music.play(app::third_tune);
          const auto took = std::chrono::steady_clock::now() - start;
          return std::to_string(
              std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        } catch (const std::exception& e) {
          return std::string("threw ") + e.what();
        }
      },
      true);
  ASSERT_TRUE(result.has_value());
  const long took_ms = std::strtol(result->c_str(), nullptr, 10);
  EXPECT_GE(took_ms, 1470) << *result;
  EXPECT_LT(took_ms, 5000) << *result;
}

}  // namespace
}  // namespace breltomi::tests
