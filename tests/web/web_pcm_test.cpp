// The page's tone stream: the ring its AudioWorklet plays, with a thread here
// that takes frames as the worklet does.

#include "platform/web/web_pcm.h"

#include <emscripten/threading.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace breltomi::platform {
namespace {

using namespace std::chrono_literals;

constexpr unsigned rate = 48000;
constexpr std::size_t capacity = ToneRing::capacity;

// Takes what the ring holds every millisecond, skipping what a pause
// dropped, and wakes a writer waiting for room, as the worklet does.
class Worklet {
 public:
  explicit Worklet(ToneRing& ring) : ring_(ring), thread_([this] { run(); }) {}
  ~Worklet() { stop(); }
  // What it took, once it has stopped.
  std::vector<std::int16_t> played() {
    stop();
    return played_;
  }

 private:
  void stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
  }
  void run() {
    while (!stop_) {
      std::uint32_t taken = ring_.taken.load(std::memory_order_acquire);
      const std::uint32_t skip_to = ring_.skip_to.load(std::memory_order_acquire);
      if (static_cast<std::int32_t>(skip_to - taken) > 0) taken = skip_to;
      const std::uint32_t written = ring_.written.load(std::memory_order_acquire);
      for (; taken != written; ++taken) played_.push_back(ring_.frames[taken % capacity]);
      ring_.taken.store(taken, std::memory_order_release);
      emscripten_futex_wake(&ring_.taken, 1);
      std::this_thread::sleep_for(1ms);
    }
  }

  ToneRing& ring_;
  std::atomic<bool> stop_{false};
  std::vector<std::int16_t> played_;
  std::thread thread_;
};

std::vector<std::int16_t> counting(std::size_t count) {
  std::vector<std::int16_t> frames(count);
  std::iota(frames.begin(), frames.end(), std::int16_t{1});
  return frames;
}

TEST(WebPcm, FramesGoThroughTheRingInOrderPastItsEnd) {
  auto ring = std::make_unique<ToneRing>();
  WebPcm pcm(*ring, rate, 480, 2400);
  const std::vector<std::int16_t> frames = counting(3 * capacity + 123);
  Worklet worklet(*ring);
  for (std::size_t at = 0; at < frames.size(); at += 1000) {
    const std::size_t count = std::min<std::size_t>(1000, frames.size() - at);
    ASSERT_TRUE(pcm.write(0, frames.data() + at, count, 2000ms));
  }
  while (pcm.queued() > 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(worklet.played(), frames);
}

TEST(WebPcm, AWriteGivesUpWhenNothingIsTakenForTheStall) {
  auto ring = std::make_unique<ToneRing>();
  WebPcm pcm(*ring, rate, 480, 2400);
  const std::vector<std::int16_t> frames = counting(capacity + 1);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(pcm.write(0, frames.data(), frames.size(), 50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
  EXPECT_EQ(pcm.queued(), static_cast<std::int64_t>(capacity));
}

// A stream that pauses, or closes, leaves nothing in the ring: what it held
// is neither played nor in the way of what is written next, even while the
// worklet takes nothing.
TEST(WebPcm, APauseOrACloseDropsWhatTheRingHolds) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "pause");
    auto ring = std::make_unique<ToneRing>();
    ring->latency = 300;
    auto pcm = std::make_unique<WebPcm>(*ring, rate, 480, 2400);
    EXPECT_TRUE(pcm->paused());
    const std::vector<std::int16_t> dropped(capacity, 7);
    ASSERT_TRUE(pcm->write(0, dropped.data(), dropped.size(), 100ms));
    EXPECT_FALSE(pcm->paused());
    EXPECT_EQ(pcm->queued(), static_cast<std::int64_t>(capacity));
    EXPECT_EQ(pcm->delay(), static_cast<std::int64_t>(capacity) + 300);
    if (close) {
      pcm.reset();
      pcm = std::make_unique<WebPcm>(*ring, rate, 480, 2400);
    } else {
      ASSERT_TRUE(pcm->pause());
    }
    EXPECT_TRUE(pcm->paused());
    EXPECT_EQ(pcm->queued(), 0);
    const std::vector<std::int16_t> heard = counting(50);
    ASSERT_TRUE(pcm->write(0, heard.data(), heard.size(), 100ms));
    EXPECT_EQ(pcm->queued(), 50);
    Worklet worklet(*ring);
    while (pcm->queued() > 0) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(worklet.played(), heard);
  }
}

}  // namespace
}  // namespace breltomi::platform
