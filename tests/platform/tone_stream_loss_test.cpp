// The tone generator on streams from a fake factory, in real time: a stream
// that fails while a note sounds is given up, and the next note after a
// silence plays on a new one, however the failure falls.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_tone.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;
using platform::AudioClock;
using platform::Nanoseconds;

// A device that plays at its rate from its first write and keeps what it is
// given; it fails once it has been given `fail_after` frames.
class PlayingStream final : public platform::PcmStream {
 public:
  explicit PlayingStream(std::size_t fail_after) : fail_after_(fail_after) {}

  unsigned rate() const override { return 48000; }
  std::size_t period() const override { return 480; }
  std::size_t cushion() const override { return 960; }
  std::size_t ahead() const override { return ahead_frames; }
  TimePoint wait(TimePoint deadline, const platform::ToneChanges& changes,
                 std::uint32_t noticed) override {
    changes.sleep_until(noticed, deadline);
    return AudioClock::now();
  }
  bool write(std::size_t back, const std::int16_t* frames, std::size_t count,
             std::chrono::milliseconds) override {
    std::lock_guard lock(mutex_);
    if (written_.empty()) started_ = AudioClock::now();
    if (written_.size() - back + count > fail_after_) return false;
    written_.resize(written_.size() - back);
    written_.insert(written_.end(), frames, frames + count);
    return true;
  }
  std::int64_t queued() override {
    std::lock_guard lock(mutex_);
    if (written_.empty()) return 0;
    const auto played =
        std::chrono::duration_cast<std::chrono::microseconds>(AudioClock::now() - started_)
            .count() *
        48 / 1000;
    return std::max<std::int64_t>(static_cast<std::int64_t>(written_.size()) - played, 0);
  }
  std::size_t rewritable() override {
    if (ahead_frames == 0) return 0;
    return static_cast<std::size_t>(std::max<std::int64_t>(queued() - 480, 0));
  }
  std::int64_t delay() override { return queued(); }
  bool pause() override { return true; }
  bool paused() const override { return true; }

  // Whether any sample it was given sounds.
  bool sounded() const {
    std::lock_guard lock(mutex_);
    return std::any_of(written_.begin(), written_.end(), [](std::int16_t s) { return s != 0; });
  }

  std::size_t ahead_frames = 0;

 private:
  const std::size_t fail_after_;
  mutable std::mutex mutex_;
  std::vector<std::int16_t> written_;
  TimePoint started_{};
};

// Hands out a stream that fails after `first_fails_after` frames, then
// streams that do not.
class Streams final : public platform::PcmFactory {
 public:
  Streams(std::size_t first_fails_after, std::size_t ahead)
      : first_fails_after_(first_fails_after), ahead_(ahead) {}
  platform::OpenedStream open() override {
    std::lock_guard lock(mutex_);
    auto stream = std::make_shared<PlayingStream>(opened_.empty() ? first_fails_after_ : SIZE_MAX);
    stream->ahead_frames = ahead_;
    opened_.push_back(stream);
    // The generator owns what it is given; the factory keeps a view.
    return {std::unique_ptr<platform::PcmStream>(new Forward(stream)),
            std::chrono::microseconds(4000)};
  }
  std::vector<std::shared_ptr<PlayingStream>> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  struct Forward final : platform::PcmStream {
    explicit Forward(std::shared_ptr<PlayingStream> s) : to(std::move(s)) {}
    unsigned rate() const override { return to->rate(); }
    std::size_t period() const override { return to->period(); }
    std::size_t cushion() const override { return to->cushion(); }
    std::size_t ahead() const override { return to->ahead(); }
    TimePoint wait(TimePoint d, const platform::ToneChanges& c, std::uint32_t n) override {
      return to->wait(d, c, n);
    }
    bool write(std::size_t b, const std::int16_t* f, std::size_t n,
               std::chrono::milliseconds s) override {
      return to->write(b, f, n, s);
    }
    std::int64_t queued() override { return to->queued(); }
    std::size_t rewritable() override { return to->rewritable(); }
    std::int64_t delay() override { return to->delay(); }
    bool pause() override { return to->pause(); }
    bool paused() const override { return to->paused(); }
    std::shared_ptr<PlayingStream> to;
  };

  const std::size_t first_fails_after_;
  const std::size_t ahead_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<PlayingStream>> opened_;
};

struct LossCase {
  const char* name;
  std::size_t fails_after;  // frames, counted from the stream's first write
  std::size_t ahead;
};

class StreamLoss : public ::testing::TestWithParam<LossCase> {};

// Two notes with a gap between them, as the tunes have them: the first
// stream fails while the first note sounds (past the cushion written at the
// start, and past the note written ahead), and the second note sounds on a
// second stream.
TEST_P(StreamLoss, TheNextNoteAfterASilenceTriesANewStream) {
  const LossCase& c = GetParam();
  const auto streams = std::make_shared<Streams>(c.fails_after, c.ahead);
  const auto monitor = std::make_shared<platform::AudioToneMonitor>();
  {
    platform::AudioTone tone({.streams = streams, .monitor = monitor});
    ASSERT_TRUE(monitor->wait_until_open());
    const Nanoseconds t = tone.clock().now() + 20ms;
    tone.sound(1139, t, t + 300ms);
    tone.sound(18, t + 300ms, t + 350ms);
    tone.sound(1015, t + 350ms, t + 500ms);
    tone.silence(t + 500ms);
    std::this_thread::sleep_until(AudioClock::time_point(t) + 800ms);
  }
  const auto opened = streams->opened();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(opened[0]->sounded());
  EXPECT_TRUE(opened[1]->sounded());
}

const LossCase loss_cases[] = {
    {"OnTheClock", 960 + 4800, 0},
    {"WrittenAhead", 19000, 96000},
};

INSTANTIATE_TEST_SUITE_P(AudioTone, StreamLoss, ::testing::ValuesIn(loss_cases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace breltomi::tests
