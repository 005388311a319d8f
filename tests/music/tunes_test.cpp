// The program's three tunes, played through the queue on a simulated tick.

#include <gtest/gtest.h>

#include <vector>

#include "app/tunes.h"
#include "music_fixture.h"

namespace breltomi::tests {
namespace {

using app::first_tune;
using app::second_tune;
using app::third_tune;

TEST(ProgramTunes, AreTheRunsOwnStrings) {
  EXPECT_EQ(first_tune, "mbo4cccl2el4o3bgeafdfal2gl4");
  EXPECT_EQ(second_tune, "mfo3dedego4co3bo4cdc");
  EXPECT_EQ(third_tune, "mfo3bo4cdl2cl4");
}

struct TuneCase {
  std::string_view text;
  int entries;
  std::int64_t ticks;
  // A foreground call returns in the last tick of the tone before its final
  // tone: one tone waits and the sounding entry has one tick left.
  std::int64_t ticks_on_return;
};

class ProgramTune : public MusicFixture, public ::testing::WithParamInterface<TuneCase> {};

TEST_P(ProgramTune, PlaysItsEntriesForItsTicks) {
  music.play(GetParam().text);
  EXPECT_EQ(tick.ticks_run, GetParam().ticks_on_return);
  tick.run_until_stopped();
  ASSERT_FALSE(tick.running());

  // Every entry gives one change when it starts; the tick's stop adds the last.
  ASSERT_EQ(static_cast<int>(tone.changes.size()), GetParam().entries + 1);
  EXPECT_EQ(tone.changes.back().divisor, 0);
  EXPECT_EQ(tick_number(tone.changes.back().at) - tick_number(tone.changes.front().at),
            GetParam().ticks);
  EXPECT_EQ(music.queue.entries(), 0);
  EXPECT_EQ(music.queue.tones_waiting(), 0);
}

INSTANTIATE_TEST_SUITE_P(Music, ProgramTune,
                         ::testing::Values(TuneCase{first_tune, 26, 4489, 0},
                                           TuneCase{second_tune, 20, 2990, 9 * 299 - 37},
                                           TuneCase{third_tune, 8, 1497, 3 * 299 - 37}));

TEST_F(MusicFixture, ThirdTuneSoundsItsPitchesInTurn) {
  music.play(third_tune);
  tick.run_until_stopped();
  const std::vector<std::pair<std::int64_t, int>> expected = {
      {0, 1207},   {262, 18}, {299, 1139}, {561, 18},  // B3 988 Hz, C4 1047 Hz
      {598, 1015}, {860, 18}, {897, 1139},             // D4 1175 Hz, C4 as a half note
      {1422, 18},  {1497, 0}};
  EXPECT_EQ(changes_by_tick(), expected);
}

// As in the run: the second and third tunes queue behind the first, with no
// time passing between the calls, and the tick never stops in between.
TEST_F(MusicFixture, TunesPlayedInTurnFollowOneAnother) {
  music.play(first_tune);
  music.play(second_tune);
  music.play(third_tune);
  EXPECT_EQ(tick.ticks_run, 4489 + 2990 + 1497 - 600 - 37);
  EXPECT_EQ(music.settings.octave, 4);
  tick.run_until_stopped();
  EXPECT_EQ(tick.starts, 1);
  ASSERT_EQ(tone.changes.size(), 26u + 20u + 8u + 1u);
  EXPECT_EQ(tick_number(tone.changes.back().at), 4489 + 2990 + 1497);
}

}  // namespace
}  // namespace breltomi::tests
