#pragma once
// Pitches and lengths of notes: from semitone and octave to a tone generator
// divisor, and from tempo, length and dots to units and ticks.

#include <cstdint>
#include <optional>

#include "music/settings.h"

namespace breltomi::music {

// Divisor of rests and gaps: a pitch far above hearing.
inline constexpr std::uint16_t silent_divisor = 18;

// Hz of semitone 1-12 (C to B) in octave 0-6: the top octave's value halved
// once per octave below it, the last halving rounded up.
int note_frequency(int semitone, int octave);

// The divisor of the timer clock that sounds `frequency` Hz (rounded down).
std::uint16_t note_divisor(int frequency);

// Units of a note of `length` (1-64) with `dots` dots; each dot adds half of
// what the one before it added. Empty when the total exceeds 65535.
std::optional<std::uint32_t> note_units(int tempo, int length, int dots);

// The sounding and silent parts of a note in units. A rest, and any note in
// legato, sounds whole and has no silent part.
struct NoteParts {
  std::uint32_t sounding = 0;
  std::uint32_t gap = 0;
};
NoteParts split_note(std::uint32_t units, Articulation articulation, bool rest);

// Ticks of a part: one and a half per unit, at most 65535.
std::uint16_t units_to_ticks(std::uint32_t units);

}  // namespace breltomi::music
