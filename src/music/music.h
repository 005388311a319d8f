#pragma once
// Music strings and the note queue.

#include <string_view>

namespace breltomi::music {

void play_music(std::string_view text);
void stop_music();

}  // namespace breltomi::music
