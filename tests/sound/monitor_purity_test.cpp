// What a listener on a PulseAudio or PipeWire desktop hears of the square
// wave: every pitch of the tunes, recorded from the sink's monitor of a
// server started for the test, holds its odd harmonics and next to nothing
// else. Harmonics folded back from above half the rate, a drifting phase or a
// wrong pitch all land outside the odd harmonics.
//
// On a loaded machine the server or the recorder can lose samples. A note
// broken up by silence is left out: each pitch sounds four times, and at
// least one of the four must come through whole. Samples lost without a silence spoil
// the stretch of recording around them, while aliasing lies in every stretch
// of a note alike, so each note is judged by the best of three stretches
// from its middle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "music/music.h"
#include "platform/audio_tone.h"
#include "platform/steady_tick.h"
#include "support/alsa_capture.h"
#include "support/no_screen.h"
#include "support/program_tunes.h"
#include "support/recording_tone.h"
#include "support/scoped_environment.h"
#include "support/sound_server.h"
#include "support/sound_server_params.h"
#include "support/spectrum.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;

constexpr unsigned rate = 48000;
// The program's bound: what is not an odd harmonic, against the fundamental.
constexpr double bound_db = -60.0;
// Three stretches of 85 ms each, from the middle of a 450 ms note.
constexpr std::size_t stretch = 4096;
constexpr std::size_t stretches = 3;

// The distinct pitches of the program's tunes.
std::set<int> tune_divisors() {
  std::set<int> divisors;
  for (const TuneEntry& entry : program_tunes()) {
    if (entry.divisor != 18) divisors.insert(entry.divisor);
  }
  return divisors;
}

class MonitorPurity : public ::testing::TestWithParam<SoundServerKind> {};

TEST_P(MonitorPurity, EveryPitchOfTheTunesHoldsOnlyItsOddHarmonics) {
  SoundServer server(GetParam());
  ASSERT_TRUE(server.ready()) << server.problem();
  ScopedEnvironment environment;
  for (const auto& [name, value] : server.client_environment()) environment.set(name, value);
  environment.set("ALSA_CONFIG_PATH", "/nonexistent/breltomi-no-alsa-config");

  MonitorRecording recording(server, rate);
  RecordingTone played;
  {
    const auto monitor = std::make_shared<platform::AudioToneMonitor>();
    platform::AudioTone tone({.monitor = monitor});
    ASSERT_TRUE(monitor->wait_until_open());
    // As at the program's first prompt: PulseAudio's null sink, idle when the
    // stream came, takes the stream's latency only when it next wakes, up to
    // 2 s later.
    std::this_thread::sleep_for(2500ms);
    played.forward = &tone;
    platform::SteadyTick tick(tone.clock());
    NoScreen no_screen;
    music::Music music(tick, played, no_screen);
    // Quarter notes, each from silence after the gap of the one before.
    music.play("mft120l4o3defgabo4cdeo3defgabo4cdeo3defgabo4cdeo3defgabo4cde");
    const auto done = std::chrono::steady_clock::now();
    while (monitor->streaming() && std::chrono::steady_clock::now() - done < 3s) {
      std::this_thread::sleep_for(5ms);
    }
  }
  std::this_thread::sleep_for(200ms);  // the recorder's own latency
  const std::vector<std::int16_t> samples = recording.stop();

  std::set<int> pitches;
  for (const ToneChange& change : played.changes) {
    if (change.divisor != 0 && change.divisor != 18) pitches.insert(change.divisor);
  }
  ASSERT_EQ(pitches, tune_divisors());

  // Each note whole, found by its pitch: it sounds for its 262 ticks, to 3 ms.
  const double note_samples = 262 * 2048.0 / 1193180.0 * rate;
  std::map<int, int> whole;
  for (const SampleRun& run : sample_runs(samples, 1000)) {
    if (!run.sounding || std::abs(static_cast<double>(run.length) - note_samples) > 0.003 * rate) {
      continue;
    }
    const double heard_hz = square_wave_hz(samples, run.first, run.length, rate);
    const auto divisor = std::find_if(pitches.begin(), pitches.end(), [&](int d) {
      return std::abs(heard_hz - 1193180.0 / d) < 0.005 * heard_hz;
    });
    ASSERT_NE(divisor, pitches.end()) << "a note at " << heard_hz << " Hz";
    const double hz = 1193180.0 / *divisor;
    SCOPED_TRACE(std::to_string(hz) + " Hz from sample " + std::to_string(run.first));
    ++whole[*divisor];
    const std::size_t first = run.first + run.length / 2 - stretch * stretches / 2;
    double best = 0.0;
    double worst = -1000.0;
    for (std::size_t s = 0; s < stretches; ++s) {
      const double db =
          odd_harmonic_purity(std::span(samples).subspan(first + s * stretch, stretch), rate, hz)
              .not_odd_db;
      best = std::min(best, db);
      worst = std::max(worst, db);
    }
    std::cout << hz << " Hz: " << -best << " dB below the fundamental (" << -worst
              << " in the worst of " << stretches << " stretches)\n";
    EXPECT_LE(best, bound_db);
  }
  for (const int divisor : pitches) {
    EXPECT_GE(whole[divisor], 1) << "no note at " << 1193180.0 / divisor << " Hz came whole";
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, MonitorPurity, every_sound_server, sound_server_name);

}  // namespace
}  // namespace breltomi::tests
