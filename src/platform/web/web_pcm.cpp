#include "platform/web/web_pcm.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>

#include "platform/pcm_factory.h"

namespace breltomi::platform {
namespace {

constinit ToneRing page_tones;

using Milliseconds = std::chrono::duration<double, std::milli>;

// Tells the page's `toneStream` (where there is one) whether the stream
// plays, without waiting for the page's thread.
void tell_page(bool playing) {
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        if (Module["toneStream"]) Module["toneStream"]($0 != 0);
      },
      playing ? 1 : 0);
#pragma clang diagnostic pop
}

// The written frames from `from` on, up to `to`, as 32-bit counts that wrap.
std::uint32_t frames_between(std::uint32_t from, std::uint32_t to) {
  return to - from;
}

// The worklet takes its frames in quanta of 128 and the browser renders a
// few quanta at a time, 10 ms or so: the cushion covers that and a worker's
// wake-up that comes late. Nothing is written ahead (the worklet may be
// taking any frame the ring holds).
constexpr StreamTiming web_timing{.period = std::chrono::milliseconds(10),
                                  .cushion = std::chrono::milliseconds(50),
                                  .render_lag = std::chrono::milliseconds(4)};

std::size_t frames_of(std::chrono::microseconds time, unsigned rate) {
  return static_cast<std::size_t>(time.count() * rate / 1'000'000);
}

class WebPcmFactory final : public PcmFactory {
 public:
  // A stream once the page has an AudioContext, which has said its rate.
  OpenedStream open() override {
    const unsigned rate = page_tones.rate.load(std::memory_order_acquire);
    if (rate == 0) return {};
    const StreamTiming& t = web_timing;
    return {std::make_unique<WebPcm>(page_tones, rate, frames_of(t.period, rate),
                                     frames_of(t.cushion, rate)),
            t.render_lag};
  }
};

}  // namespace

WebPcm::WebPcm(ToneRing& ring, unsigned rate, std::size_t period, std::size_t cushion)
    : ring_(ring), rate_(rate), period_(period), cushion_(cushion) {}

WebPcm::~WebPcm() {
  drop();
}

// Frames written that the worklet has neither taken nor been told to skip.
// The room of those it skips is written over at once: a worklet that has not
// seen the skip yet plays at most a quantum of dropped frames, whatever their
// slots hold by then.
std::uint32_t WebPcm::held(std::uint32_t taken, std::uint32_t written) const {
  const std::uint32_t skip_to = ring_.skip_to.load(std::memory_order_relaxed);
  return std::min(frames_between(taken, written), frames_between(skip_to, written));
}

void WebPcm::drop() {
  ring_.skip_to.store(ring_.written.load(std::memory_order_relaxed), std::memory_order_release);
  if (playing_) tell_page(false);
  playing_ = false;
}

PcmStream::TimePoint WebPcm::wait(TimePoint deadline, const ToneChanges& changes,
                                  std::uint32_t noticed) {
  changes.sleep_until(noticed, deadline);
  return AudioClock::now();
}

bool WebPcm::write(std::size_t back, const std::int16_t* frames, std::size_t count,
                   std::chrono::milliseconds stall) {
  if (back != 0) return false;
  paused_ = false;
  if (!playing_) {
    tell_page(true);
    playing_ = true;
  }
  // The worklet took frames last, as far as this write knows, when it began.
  TimePoint give_up_at = AudioClock::now() + stall;
  std::uint32_t written = ring_.written.load(std::memory_order_relaxed);
  while (count > 0) {
    const std::uint32_t taken = ring_.taken.load(std::memory_order_acquire);
    const std::size_t room = ToneRing::capacity - held(taken, written);
    if (room == 0) {
      const auto left = give_up_at - AudioClock::now();
      if (left <= AudioClock::duration::zero()) return false;
      // Woken by the worklet's Atomics.notify once it has taken more.
      emscripten_futex_wait(&ring_.taken, taken, Milliseconds(left).count());
      if (ring_.taken.load(std::memory_order_acquire) != taken) {
        give_up_at = AudioClock::now() + stall;
      }
      continue;
    }
    const std::size_t n = std::min(room, count);
    for (std::size_t i = 0; i < n; ++i) {
      ring_.frames[(written + i) % ToneRing::capacity] = frames[i];
    }
    written += static_cast<std::uint32_t>(n);
    ring_.written.store(written, std::memory_order_release);
    frames += n;
    count -= n;
  }
  return true;
}

// What a pause dropped counts as taken, though the worklet may not have run
// since.
std::int64_t WebPcm::queued() {
  return held(ring_.taken.load(std::memory_order_acquire),
              ring_.written.load(std::memory_order_relaxed));
}

std::int64_t WebPcm::delay() {
  return queued() + ring_.latency.load(std::memory_order_relaxed);
}

bool WebPcm::pause() {
  drop();
  paused_ = true;
  return true;
}

ToneRing& tone_ring() {
  return page_tones;
}

std::shared_ptr<PcmFactory> system_pcm() {
  return std::make_shared<WebPcmFactory>();
}

}  // namespace breltomi::platform

// Where the page finds the ring.
extern "C" EMSCRIPTEN_KEEPALIVE breltomi::platform::ToneRing* breltomi_tone_ring() {
  return &breltomi::platform::tone_ring();
}
