#pragma once
// The tone generator's stream in a page: a ring in the program's shared
// memory that the audio thread writes and an AudioWorklet on the page plays
// (web/tone-worklet.js). The page says the rate of its AudioContext there
// once it has one, and how far behind the worklet the loudspeaker is; the
// worklet counts the frames it takes and wakes a writer waiting for room.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/pcm_stream.h"

namespace breltomi::platform {

// As the page and the worklet see it: 32-bit words, then the frames.
struct ToneRing {
  static constexpr std::size_t capacity = 16384;  // a power of two

  // Frames a second; 0 while the page has no sound.
  std::atomic<std::uint32_t> rate{0};
  // Frames taken by the worklet, and written by the audio thread, ever.
  std::atomic<std::uint32_t> taken{0};
  std::atomic<std::uint32_t> written{0};
  // The worklet skips what lies before this (a pause or a close drops what
  // is queued).
  std::atomic<std::uint32_t> skip_to{0};
  // Frames between the worklet and the loudspeaker.
  std::atomic<std::uint32_t> latency{0};
  std::atomic<std::uint32_t> reserved[3]{};
  std::int16_t frames[capacity]{};
};

// The ring the page's worklet plays: one for the process.
ToneRing& tone_ring();

// The audio thread's side of the ring. Written on the clock: the worklet
// takes frames at its own pace and says nothing, so wait() sleeps on the
// changes alone. A write waits for room on the worklet's count of frames
// taken. The page hears when the stream plays and when it pauses, so that
// its AudioContext runs only while there is sound.
class WebPcm final : public PcmStream {
 public:
  WebPcm(ToneRing& ring, unsigned rate, std::size_t period, std::size_t cushion);
  // Drops what the ring holds, as a pause does.
  ~WebPcm() override;
  WebPcm(const WebPcm&) = delete;
  WebPcm& operator=(const WebPcm&) = delete;

  unsigned rate() const override { return rate_; }
  std::size_t period() const override { return period_; }
  std::size_t cushion() const override { return cushion_; }
  // Takes what it is given for good.
  std::size_t ahead() const override { return 0; }

  TimePoint wait(TimePoint deadline, const ToneChanges& changes, std::uint32_t noticed) override;
  bool write(std::size_t back, const std::int16_t* frames, std::size_t count,
             std::chrono::milliseconds stall) override;
  // What the ring holds that the worklet has not taken.
  std::int64_t queued() override;
  std::size_t rewritable() override { return 0; }
  // What the ring holds, and what lies between the worklet and the loudspeaker.
  std::int64_t delay() override;

  // The worklet skips what the ring holds.
  bool pause() override;
  bool paused() const override { return paused_; }

 private:
  std::uint32_t held(std::uint32_t taken, std::uint32_t written) const;
  // Has the worklet skip what the ring holds, and tells the page the stream
  // has stopped.
  void drop();

  ToneRing& ring_;
  unsigned rate_;
  std::size_t period_;
  std::size_t cushion_;
  // The page has heard that the stream plays.
  bool playing_ = false;
  // A new stream has nothing to play until it is written.
  bool paused_ = true;
};

}  // namespace breltomi::platform
