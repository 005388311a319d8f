#include "music/music.h"

namespace breltomi::music {

// Placeholders until the music lands.
void play_music(std::string_view) {}
void stop_music() {}

}  // namespace breltomi::music
