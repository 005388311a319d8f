#pragma once
// A music system on a simulated tick with a recording tone generator, inside
// a console whose report of a bad string can be read back.

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/program_end.h"
#include "music/music.h"
#include "platform/posix_file_system.h"
#include "support/fake_terminal.h"
#include "support/recording_tone.h"
#include "support/simulated_tick.h"

namespace breltomi::tests {

class MusicFixture : public ::testing::Test {
 protected:
  MusicFixture() { console.stop_music = &music::stop_music; }

  // Plays `text` and returns whether the run ended on it.
  bool ends_run(const std::string& text) {
    try {
      music::play_music(text);
    } catch (const console::ProgramEnd&) {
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
  platform::PosixFileSystem files;
  console::Console console{terminal, files};
  SimulatedTick tick;
  RecordingTone tone;
  music::Music music{tick, tone};
};

}  // namespace breltomi::tests
