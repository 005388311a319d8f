#pragma once
// Both kinds of sound server, and a test name for each, for suites that run
// on both.

#include <gtest/gtest.h>

#include <string>

#include "support/sound_server.h"

namespace breltomi::tests {

inline const auto every_sound_server =
    ::testing::Values(SoundServerKind::pulseaudio, SoundServerKind::pipewire);

inline std::string sound_server_name(const ::testing::TestParamInfo<SoundServerKind>& info) {
  return info.param == SoundServerKind::pulseaudio ? "PulseAudio" : "PipeWire";
}

}  // namespace breltomi::tests
