/*
 * Turns pitches into timer divisors and lengths into tick counts with integer arithmetic alone;
 * split_note works in units, and units_to_ticks scales each part afterwards.
 */
#include "music/notes.h"

#include <algorithm>
#include <array>

#include "platform/tick_source.h"

namespace breltomi::music {
namespace {

constexpr std::array<int, 12> top_octave_hz = {4186, 4435, 4699, 4978, 5274, 5588,
                                               5920, 6272, 6645, 7040, 7459, 7902};
constexpr int top_octave = 6;

}  // namespace

int note_frequency(int semitone, int octave) {
  const int top = top_octave_hz[static_cast<std::size_t>(semitone - 1)];
  const int halvings = top_octave - octave;
  if (halvings == 0) return top;
  // Adding half of 2^halvings first rounds to nearest, halves up: C in octave 4 gives (4186 + 2)
  // >> 2 = 1047.
  return (top + (1 << (halvings - 1))) >> halvings;
}

std::uint16_t note_divisor(int frequency) {
  return static_cast<std::uint16_t>(platform::timer_clock_hz / frequency);
}

std::optional<std::uint32_t> note_units(int tempo, int length, int dots) {
  const auto plain = static_cast<std::uint32_t>(96000 / (tempo * length));
  std::uint32_t total = plain;
  std::uint32_t addition = plain;
  for (int i = 0; i < dots; ++i) {
    // Tempo 120, length 4 and two dots give 200 + 100 + 50 = 350.
    addition /= 2;
    total += addition;
    if (total > 65535) return std::nullopt;
  }
  return total;
}

NoteParts split_note(std::uint32_t units, Articulation articulation, bool rest) {
  if (rest || articulation == Articulation::legato) return {units, 0};
  if (articulation == Articulation::staccato) {
    return {std::max<std::uint32_t>(1, 3 * units / 4), units / 4};
  }
  // Each part rounds down by itself: 200 units give 175 and 25; below 8 units there is no gap.
  return {std::max<std::uint32_t>(1, 7 * units / 8), units / 8};
}

std::uint16_t units_to_ticks(std::uint32_t units) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(65535, units + units / 2));
}

}  // namespace breltomi::music
