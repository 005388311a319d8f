#pragma once
// The tone generator's stream in a page: a ring in the program's shared
// memory that the audio thread writes and an AudioWorklet on the page plays
// (web/tone-worklet.js). The page says the rate of its AudioContext there
// once it has one, and how far behind the worklet the loudspeaker is; the
// worklet counts the frames it takes and wakes a writer waiting for room.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace breltomi::platform {

// As the page and the worklet see it: 32-bit words, then the frames.
struct ToneRing {
  static constexpr std::size_t capacity = 16384;  // a power of two

  // Frames a second; 0 while the page has no sound.
  std::atomic<std::uint32_t> rate{0};
  // Frames taken by the worklet, and written by the audio thread, ever.
  std::atomic<std::uint32_t> taken{0};
  std::atomic<std::uint32_t> written{0};
  // The worklet skips what lies before this (a pause drops what is queued).
  std::atomic<std::uint32_t> skip_to{0};
  // Frames between the worklet and the loudspeaker.
  std::atomic<std::uint32_t> latency{0};
  std::atomic<std::uint32_t> reserved[3]{};
  std::int16_t frames[capacity]{};
};

// The ring the page's worklet plays: one for the process.
ToneRing& tone_ring();

}  // namespace breltomi::platform
