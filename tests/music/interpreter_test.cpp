#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music_fixture.h"

namespace breltomi::tests {
namespace {

using music::EntryKind;
using music::MusicEntry;

// Divisor times pitch comes to about 1.19 million in the list below, as in 1139 x 1047, so a
// higher pitch has a smaller divisor.
constexpr MusicEntry tone_of(std::uint16_t ticks, std::uint16_t divisor) {
  return {EntryKind::tone, ticks, divisor};
}
// A gap carries divisor 18, not 0. Divisor 0 is what the tone generator is given when the music
// stops.
constexpr MusicEntry gap_of(std::uint16_t ticks) {
  return {EntryKind::gap, ticks, 18};
}

// Divisors of the pitches used below.
constexpr std::uint16_t c4 = 1139;        // 1047 Hz
constexpr std::uint16_t c0 = 18356;       // 65 Hz
constexpr std::uint16_t c3 = 2281;        // 523 Hz
constexpr std::uint16_t c6 = 285;         // 4186 Hz
constexpr std::uint16_t a2 = 2711;        // 440 Hz
constexpr std::uint16_t g_sharp_4 = 718;  // 1661 Hz
constexpr std::uint16_t b6 = 150;         // 7902 Hz

struct QueuedCase {
  const char* text;
  std::vector<MusicEntry> entries;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// QueuedCase. Failures then show the string played.
void PrintTo(const QueuedCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

// Each case gets a new fixture, so the settings one string changes cannot reach the next case.
class QueuedEntries : public MusicFixture, public ::testing::WithParamInterface<QueuedCase> {};

// Each string queues at most one tone, so even in foreground mode the call
// returns before any tick has run and leaves everything in the queue.
TEST_P(QueuedEntries, AtTheDefaults) {
  music.play(GetParam().text);
  EXPECT_EQ(music.queue.pending(), GetParam().entries);
  EXPECT_EQ(tick.ticks_run, 0);
  EXPECT_EQ(music.queue.tones_waiting(), GetParam().entries.empty() ? 0 : 1);
}

// A plain C is 262 + 37 = 299 ticks where MLC gives 300, since tone and gap are each whole ticks.
// T32L1MLC is 300 x 4 x 120 / 32 = 4500. At T255L64 no gap is queued, and N0 queues its silence as
// a tone entry with divisor 18. A missing number after O counts as 0, and 0xC3 without its top bit
// is 0x43, the letter C.
INSTANTIATE_TEST_SUITE_P(
    Music, QueuedEntries,
    ::testing::Values(
        QueuedCase{"C", {tone_of(262, c4), gap_of(37)}}, QueuedCase{"MLC", {tone_of(300, c4)}},
        QueuedCase{"MSC", {tone_of(225, c4), gap_of(75)}},
        QueuedCase{"C8", {tone_of(130, c4), gap_of(18)}},
        QueuedCase{"C4.", {tone_of(393, c4), gap_of(55)}},
        QueuedCase{"C4..", {tone_of(459, c4), gap_of(64)}},
        QueuedCase{"C0", {tone_of(262, c4), gap_of(37)}},
        QueuedCase{"C2", {tone_of(525, c4), gap_of(75)}}, QueuedCase{"P0", {}},
        QueuedCase{"P0..", {}}, QueuedCase{"N0", {tone_of(300, 18)}},
        QueuedCase{"P4.", {tone_of(450, 18)}}, QueuedCase{"O;C", {tone_of(262, c0), gap_of(37)}},
        QueuedCase{"O0<C", {tone_of(262, c0), gap_of(37)}},
        QueuedCase{"O6>C", {tone_of(262, c6), gap_of(37)}},
        QueuedCase{"O--3C", {tone_of(262, c3), gap_of(37)}},
        QueuedCase{"O+3C", {tone_of(262, c3), gap_of(37)}},
        QueuedCase{"o2a", {tone_of(262, a2), gap_of(37)}},
        QueuedCase{"A-", {tone_of(262, g_sharp_4), gap_of(37)}},
        QueuedCase{"G#", {tone_of(262, g_sharp_4), gap_of(37)}},
        QueuedCase{"G+", {tone_of(262, g_sharp_4), gap_of(37)}},
        QueuedCase{"N1", {tone_of(262, c0), gap_of(37)}},
        QueuedCase{"N84", {tone_of(262, b6), gap_of(37)}},
        QueuedCase{"N1;8", {tone_of(130, c0), gap_of(18)}},
        QueuedCase{"O4N1", {tone_of(262, c0), gap_of(37)}}, QueuedCase{"L00004", {}},
        QueuedCase{"L8;C", {tone_of(130, c4), gap_of(18)}},
        QueuedCase{"T255L64C", {tone_of(6, c4)}}, QueuedCase{"T255C64", {tone_of(6, c4)}},
        QueuedCase{"C64", {tone_of(15, c4), gap_of(1)}},
        QueuedCase{"T32L1MLC", {tone_of(4500, c4)}},
        QueuedCase{" c \t8 ", {tone_of(130, c4), gap_of(18)}},
        QueuedCase{"\xC3", {tone_of(262, c4), gap_of(37)}}, QueuedCase{"O4MNT120L4", {}}));

// Many of these lie one step outside a range whose end is accepted above: O7, L65, T31, T256 and
// N85. All share one music object, so the output is cleared each time to keep an earlier message
// from passing for a new one.
TEST_F(MusicFixture, BadStringsEndTheRunWithIllegalFunctionCall) {
  for (const char* text :
       {"O7", "L0", "L65", "T31", "T256", "N85",    "P65",     "C-",      "B#",     "E#",
        "F-", "MX", "M",   "C,D", "H",    "X",      ";",       "8",       "O=1",    "L-4",
        "T;", "N",  "LC",  "C65", "O 7 ", "O12345", "L00004C", "L000004", "C00004D"}) {
    SCOPED_TRACE(text);
    terminal.output.clear();
    EXPECT_TRUE(ends_run(text));
    EXPECT_NE(terminal.output.find("Illegal function call"), std::string::npos) << terminal.output;
  }
}

// L00008 queues nothing by itself, so the C in a second call is what shows that the length became
// 8.
TEST_F(MusicFixture, FiveDigitsAreTakenAtTheEndOfTheText) {
  music.play("L00008");
  music.play("C");
  EXPECT_EQ(music.queue.pending(), (std::vector{tone_of(130, c4), gap_of(18)}));
}

TEST_F(MusicFixture, EntriesBeforeABadCommandAreDroppedWhenTheRunEnds) {
  music.play("MBCDE");
  tick.wait_one();
  tick.wait_one();
  // Three notes make six entries, and the first tone has left the queue to sound.
  ASSERT_EQ(music.queue.entries(), 5);
  EXPECT_TRUE(ends_run("CDH"));
  EXPECT_EQ(music.queue.entries(), 0);
  EXPECT_EQ(music.queue.tones_waiting(), 0);
  EXPECT_EQ(music.queue.ticks_left(), 0);
  EXPECT_FALSE(tick.running());
  ASSERT_FALSE(tone.changes.empty());
  EXPECT_EQ(tone.changes.back().divisor, 0);
}

struct CarryCase {
  const char* first;
  const char* second;
  std::vector<MusicEntry> entries;
};

class SettingsCarryOver : public MusicFixture, public ::testing::WithParamInterface<CarryCase> {};

// The first string only changes settings. In the O6>> case the octave stays at 6, so < leads to
// octave 5, whose divisor 570 is twice the 285 of c6.
TEST_P(SettingsCarryOver, IntoTheNextCall) {
  music.play(GetParam().first);
  music.play(GetParam().second);
  EXPECT_EQ(music.queue.pending(), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(Music, SettingsCarryOver,
                         ::testing::Values(CarryCase{"L8", "C", {tone_of(130, c4), gap_of(18)}},
                                           CarryCase{"O3", "C", {tone_of(262, c3), gap_of(37)}},
                                           CarryCase{"ML", "C", {tone_of(300, c4)}},
                                           CarryCase{"T240", "C", {tone_of(130, c4), gap_of(18)}},
                                           CarryCase{"O6>>", "<C", {tone_of(262, 570), gap_of(37)}},
                                           CarryCase{"L2", "C0", {tone_of(525, c4), gap_of(75)}}));

std::string repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

struct WaitCase {
  std::string text;
  std::int64_t ticks_on_return;  // ticks run before the call returns
  // The sounding entry is no longer in the queue and is not counted here.
  int entries_on_return;
};

class WaitingForRoom : public MusicFixture, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitingForRoom, ReturnsWhenTheLastEntryIsQueuedAndTheTuneNearlyOver) {
  music.play(GetParam().text);
  EXPECT_EQ(tick.ticks_run, GetParam().ticks_on_return);
  EXPECT_EQ(music.queue.entries(), GetParam().entries_on_return);
  EXPECT_EQ(tick.starts, 1);
}

// For twenty foreground notes, 19 tones and 18 gaps have started by the return, which leaves 40 -
// 37 = 3 entries.
INSTANTIATE_TEST_SUITE_P(Music, WaitingForRoom,
                         ::testing::Values(
                             // 38 entries fit; the 39th goes in when the first starts (tick 0).
                             WaitCase{"MB" + repeat("C", 19) + "MLC", 1, 38},
                             // The 40th goes in when the second entry starts, 262 ticks later.
                             WaitCase{"MB" + repeat("C", 20), 263, 38},
                             // Foreground: back once one tone waits and the sounding entry is in
                             // its last tick: the 19th tone's last tick, just before its gap.
                             WaitCase{repeat("C", 20), 19 * 299 - 37, 3},
                             // A single foreground note waits for nothing.
                             WaitCase{"MFC", 0, 2},
                             // The mode at the end of the text decides.
                             WaitCase{"MBCCCMF", 2 * 299 - 37, 3}, WaitCase{"CCCMB", 0, 6}));

// A wait that wakes after the moment the queue was not busy returns then, as
// a poll of the busy test would have; it does not wait for the next such
// moment, an entry later.
struct LateCase {
  const char* name;
  std::string earlier;  // played first, in the background
  std::string text;
  std::int64_t ticks_on_time;  // ticks run before a punctual wait returns
};

TEST_F(MusicFixture, AForegroundWaitThatWakesLateReturnsAsAPollWould) {
  const LateCase cases[] = {
      // Waiting for room, then in the 19th tone's last tick, just before its gap.
      {"twenty notes", "", repeat("C", 20), 19 * 299 - 37},
      // In the second tone's last tick, with nothing queued by the call.
      {"earlier notes only", "MBCCC", "MF", 2 * 299 - 37},
      // The third tune after the second, as the program plays them.
      {"the program's third tune", "MB" + repeat("C", 9), "MFCDL2CL4", 11 * 299 - 37},
  };
  for (const LateCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::int64_t late : {0, 1, 3, 36}) {
      SCOPED_TRACE(late);
      music.stop();
      music.settings = {};
      tick.wakes_late_by = late;
      const std::int64_t start = tick.ticks_run;
      music.play(c.earlier);
      music.play(c.text);
      EXPECT_EQ(tick.ticks_run - start, c.ticks_on_time + late);
    }
  }
}

TEST_F(MusicFixture, NotesWaitingForRoomStartOnTheTickTheyGetIn) {
  music.play("MB" + repeat("C", 20));
  EXPECT_EQ(changes_by_tick(), (std::vector<std::pair<std::int64_t, int>>{{0, c4}, {262, 18}}));
}

TEST_F(MusicFixture, ForegroundCallWithNothingQueuedWaitsForEarlierNotes) {
  music.play("MBCCC");
  music.play("MF");
  // The second tone starts on tick 299 and lasts 262, so after 561 ticks it has one left.
  EXPECT_EQ(tick.ticks_run, 2 * 299 - 37);
  EXPECT_EQ(music.queue.tones_waiting(), 1);
  EXPECT_EQ(music.queue.ticks_left(), 1);
}

// The stop comes in the second note. It must also clear the running state, or the later call would
// not start the tick a second time.
TEST_F(MusicFixture, StopSilencesAtOnceAndALaterCallStartsAgain) {
  music.play("MBCDEFG");
  for (int i = 0; i < 400; ++i) tick.wait_one();
  music.stop();
  EXPECT_EQ(music.queue.entries(), 0);
  EXPECT_EQ(music.queue.ticks_left(), 0);
  EXPECT_FALSE(music.queue.running());
  EXPECT_FALSE(tick.running());
  EXPECT_EQ(tone.changes.back().divisor, 0);

  const std::int64_t before = tick.ticks_run;
  tick.wait_one();
  EXPECT_EQ(tick.ticks_run, before);
  music.play("MBC");
  EXPECT_EQ(tick.starts, 2);
  tick.wait_one();
  EXPECT_EQ(tone.changes.back().divisor, c4);
}

}  // namespace
}  // namespace breltomi::tests
