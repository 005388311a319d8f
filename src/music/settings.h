#pragma once
// What the commands of the music strings set: one record for the whole run.
// A later string starts with whatever an earlier one left.

#include <cstdint>

namespace breltomi::music {

enum class Articulation : std::uint8_t { normal, legato, staccato };
enum class PlayMode : std::uint8_t { foreground, background };

struct MusicSettings {
  std::uint8_t tempo = 120;         // quarter notes a minute, 32-255
  std::uint8_t default_length = 4;  // 1-64: 4 a quarter note, 8 an eighth
  std::uint8_t octave = 4;          // 0-6
  Articulation articulation = Articulation::normal;
  PlayMode play_mode = PlayMode::foreground;
};

}  // namespace breltomi::music
