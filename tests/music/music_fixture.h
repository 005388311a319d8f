#pragma once
// A music system on a simulated tick with a recording tone generator, inside
// a console whose report of a bad string can be read back.

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/run_end.h"
#include "music/music.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "support/fake_terminal.h"
#include "support/recording_tone.h"
#include "support/simulated_tick.h"

namespace breltomi::tests {

class MusicFixture : public ::testing::Test {
 protected:
  // Plays `text` and returns whether the run ended on it; the run then ends
  // as a run does, the music stopped with it.
  bool ends_run(const std::string& text) {
    try {
      music.play(text);
    } catch (const console::RunEnd& end) {
      console::end_run(console, &music, end);
      return true;
    }
    return false;
  }

  // The tone changes as (tick number, divisor) pairs.
  std::vector<std::pair<std::int64_t, int>> changes_by_tick() const {
    std::vector<std::pair<std::int64_t, int>> result;
    for (const ToneChange& change : tone.changes) {
      result.emplace_back(tick_number(change.at), change.divisor);
    }
    return result;
  }

  FakeTerminal terminal;
  std::unique_ptr<platform::FileSystem> files = platform::system_files();
  console::Console console{terminal, *files, platform::system_clock()};
  SimulatedTick tick;
  RecordingTone tone;
  music::Music music{tick, tone, console.screen};
};

}  // namespace breltomi::tests
