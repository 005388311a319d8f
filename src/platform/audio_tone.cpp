#include "platform/audio_tone.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/alsa_pcm.h"
#include "platform/pulse_pcm.h"
#include "platform/square_wave.h"

namespace breltomi::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A device that takes no samples for this long is given up. Generous: an idle
// sound server can take a second or two to start pulling a new stream.
constexpr std::chrono::milliseconds write_timeout{3000};

// How long the end of the program lets the stream run on to play its last
// silent samples.
constexpr std::int64_t quit_wind_down_ns = 60'000'000;

std::int64_t now_ns() {
  return std::chrono::duration_cast<Nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Change {
  std::int64_t at_ns = 0;
  std::uint16_t divisor = 0;  // 0: speaker off
};

enum class State : int { opening, playing, silent };

}  // namespace

// What the audio thread shares with the generator. The thread keeps it alive,
// so it can be left behind at the end of the program.
struct AudioTone::Shared {
  explicit Shared(AudioToneOptions o) : options(std::move(o)) {}

  bool pending() const {
    return tail.load(std::memory_order_relaxed) != head.load(std::memory_order_acquire);
  }
  const Change& front() const { return ring[tail.load(std::memory_order_relaxed) % ring_size]; }
  void pop() { tail.store(tail.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  void notify() {
    wake.fetch_add(1, std::memory_order_release);
    wake.notify_one();
  }

  const AudioToneOptions options;
  static constexpr std::size_t ring_size = 1024;
  std::array<Change, ring_size> ring{};
  std::atomic<std::size_t> head{0};
  std::atomic<std::size_t> tail{0};
  // Counts the changes and the request to quit; the idle thread waits on it.
  std::atomic<std::uint32_t> wake{0};
  std::atomic<State> state{State::opening};
  std::atomic<bool> streaming{false};
  std::atomic<bool> quit{false};
  std::atomic<std::int64_t> worst_latency_ns{0};
  std::mutex mutex;
  std::condition_variable finished_changed;
  bool finished = false;
};

namespace {

using Shared = AudioTone::Shared;

unsigned frames(std::chrono::microseconds time, unsigned rate) {
  return static_cast<unsigned>(time.count() * rate / 1'000'000);
}

// Sleeps until a change arrives (true) or the generator goes (false).
bool wait_for_change(Shared& s) {
  for (;;) {
    const std::uint32_t seen = s.wake.load(std::memory_order_acquire);
    if (s.quit.load(std::memory_order_acquire)) return false;
    if (s.pending()) return true;
    s.wake.wait(seen, std::memory_order_acquire);
  }
}

// One stretch of streaming, from the first change after silence until the
// speaker is off and the device has played out what it held. Between
// stretches the stream is paused, or closed where the device cannot pause: a
// sound server counts an open stream that is not paused as playing even when
// it is given nothing.
class Session {
 public:
  Session(Shared& s, PcmStream& pcm, const StreamTiming& timing)
      : s_(s),
        pcm_(pcm),
        lag_ns_(std::chrono::duration_cast<Nanoseconds>(timing.render_lag).count()),
        period_(pcm.period()),
        samples_(period_ * max_chunk_periods),
        wave_(pcm.rate(), s.options.amplitude) {}

  // False when the device failed.
  bool run() {
    // Sample 0 of the stream stands for `origin_ns_`: the moment the cushion
    // ends is then one render lag before now, as in steady streaming, so the
    // delay from a change to its sound is the same for every stretch. A first
    // change older than that (the device was still opening) starts the
    // timeline instead, so that nothing of it is lost.
    // A paused stream still holds the silence it ended with: it counts as
    // part of the cushion.
    const std::int64_t cushion_ns =
        sample_ns(static_cast<std::int64_t>(pcm_.buffer() - std::min(pcm_.held(), pcm_.buffer())));
    origin_ns_ = std::min(now_ns() - lag_ns_ - cushion_ns, s_.front().at_ns);
    s_.streaming.store(true, std::memory_order_release);
    return stream();
  }

 private:
  std::int64_t sample_ns(std::int64_t sample) const {
    const std::int64_t rate = pcm_.rate();
    return sample / rate * 1'000'000'000 + sample % rate * 1'000'000'000 / rate;
  }

  // Each write takes every sample whose moment is one render lag past: a
  // period's worth when the stream is written on the clock, whatever came
  // due when a server asks, more when the thread woke late.
  bool stream() {
    const std::int64_t period = static_cast<std::int64_t>(period_);
    const std::int64_t most = static_cast<std::int64_t>(samples_.size());
    std::int64_t first = 0;
    std::int64_t quit_at_ns = -1;
    for (;;) {
      pcm_.wait(Clock::time_point(Nanoseconds(origin_ns_ + sample_ns(first + period) + lag_ns_)));
      if (s_.quit.load(std::memory_order_acquire)) {
        if (quit_at_ns < 0) quit_at_ns = now_ns();
        if (now_ns() - quit_at_ns > quit_wind_down_ns) return true;
        if (!s_.pending()) speaker_on_ = false;
      }
      const std::int64_t end = std::clamp(first_sample_at(now_ns() - lag_ns_), first, first + most);
      if (end == first) continue;
      const std::int64_t change = render(first, end);
      if (!pcm_.write(samples_.data(), static_cast<std::size_t>(end - first),
                      Clock::now() + write_timeout)) {
        return false;
      }
      if (change >= 0) note_latency(change, end);
      first = end;
      if (!speaker_on_ && !s_.pending() && played_out()) return true;
    }
  }

  // Renders the samples from `first` to `end`; returns the first sample at
  // which a change took effect, or -1.
  std::int64_t render(std::int64_t first, std::int64_t end) {
    if (!speaker_on_) wave_.set(0);
    std::int64_t change = -1;
    std::int64_t sample = first;
    for (;;) {
      // The change takes effect on the first sample at or after its moment.
      std::int64_t at_sample = end;
      if (s_.pending()) at_sample = std::max(first, first_sample_at(s_.front().at_ns));
      for (; sample < std::min(at_sample, end); ++sample) put(sample - first, wave_.next());
      if (at_sample >= end) return change;
      const Change& c = s_.front();
      wave_.set(c.divisor);
      speaker_on_ = c.divisor != 0;
      if (change < 0) {
        change = sample;
        change_at_ns_ = c.at_ns;
      }
      s_.pop();
    }
  }

  void put(std::int64_t i, std::int16_t value) {
    samples_[static_cast<std::size_t>(i)] = value;
    trailing_zeros_ = value == 0 ? trailing_zeros_ + 1 : 0;
  }

  // The first sample whose moment is not before `at_ns`.
  std::int64_t first_sample_at(std::int64_t at_ns) const {
    const std::int64_t since = at_ns - origin_ns_;
    if (since <= 0) return 0;
    const std::int64_t rate = pcm_.rate();
    std::int64_t sample =
        since / 1'000'000'000 * rate + since % 1'000'000'000 * rate / 1'000'000'000;
    while (sample_ns(sample) < since) ++sample;
    return sample;
  }

  // Whether everything the device still holds is silence.
  bool played_out() {
    const std::int64_t delay = pcm_.delay();
    if (delay >= 0) return delay <= trailing_zeros_;
    return trailing_zeros_ >= static_cast<std::int64_t>(pcm_.buffer());
  }

  // The change's sample stands `end - sample` frames before the end of what
  // was just written; the device plays that end after its reported delay.
  void note_latency(std::int64_t sample, std::int64_t end) {
    const std::int64_t delay = std::max<std::int64_t>(pcm_.delay(), 0);
    const std::int64_t plays_at_ns = now_ns() + sample_ns(delay) - sample_ns(end - sample);
    const std::int64_t latency = plays_at_ns - change_at_ns_;
    if (latency > s_.worst_latency_ns.load(std::memory_order_relaxed)) {
      s_.worst_latency_ns.store(latency, std::memory_order_relaxed);
    }
  }

  // The most one write takes, in periods: a thread that woke later than that
  // catches up over several writes.
  static constexpr std::size_t max_chunk_periods = 4;

  Shared& s_;
  PcmStream& pcm_;
  std::int64_t lag_ns_;
  std::size_t period_;
  std::vector<std::int16_t> samples_;
  SquareWave wave_;
  std::int64_t origin_ns_ = 0;
  std::int64_t change_at_ns_ = 0;
  std::int64_t trailing_zeros_ = 0;
  bool speaker_on_ = false;
};

// A sound server that answers is played on directly; otherwise the ALSA
// device, whose buffer is the cushion: the stream starts once it is full, and
// stays about that full.
struct Stream {
  std::unique_ptr<PcmStream> pcm;
  StreamTiming timing;
};

Stream open_stream(const AudioToneOptions& options) {
  if (options.sound_server) {
    const StreamTiming& t = options.server;
    if (auto pulse = PulsePcm::open({.rate = options.rate,
                                     .period_frames = frames(t.period, options.rate),
                                     .cushion_frames = frames(t.cushion, options.rate)})) {
      return {std::move(pulse), t};
    }
  }
  const StreamTiming& t = options.alsa;
  return {AlsaPcm::open({.device = options.device,
                         .rate = options.rate,
                         .period_frames = frames(t.period, options.rate),
                         .periods = static_cast<unsigned>(t.cushion / t.period)}),
          t};
}

void play(Shared& s) {
  // Opened once at the start to know whether there is a device at all, and
  // so that the libraries and the configuration behind it are loaded before
  // the first sound.
  Stream stream = open_stream(s.options);
  if (stream.pcm == nullptr) {
    s.state.store(State::silent, std::memory_order_release);
    return;
  }
  s.state.store(State::playing, std::memory_order_release);
  // The stream is kept, paused, from the start: a sound server then keeps
  // the low latency it set up for it, where a new stream can wait for the
  // server's sink (PulseAudio's null sink runs up to 2 s ahead while no
  // stream asks for less). One that does not start paused is started on a
  // buffer of silence to be paused.
  if (PcmStream& pcm = *stream.pcm; !pcm.paused()) {
    const std::vector<std::int16_t> silence(pcm.buffer(), 0);
    if (!pcm.write(silence.data(), silence.size(), Clock::now() + write_timeout) || !pcm.pause()) {
      stream.pcm.reset();
    }
  }
  while (wait_for_change(s)) {
    // A change that only switches the speaker off changes nothing now.
    while (s.pending() && s.front().divisor == 0) s.pop();
    if (!s.pending()) continue;
    if (stream.pcm == nullptr) stream = open_stream(s.options);
    const bool ok = stream.pcm != nullptr && Session(s, *stream.pcm, stream.timing).run();
    if (!ok || !stream.pcm->pause()) stream.pcm.reset();
    s.streaming.store(false, std::memory_order_release);
    if (!ok) {
      s.state.store(State::silent, std::memory_order_release);
      return;
    }
  }
}

}  // namespace

AudioTone::AudioTone() : AudioTone(AudioToneOptions{}) {}

AudioTone::AudioTone(AudioToneOptions options)
    : shared_(std::make_shared<Shared>(std::move(options))) {
  thread_ = std::thread([shared = shared_] {
    play(*shared);
    {
      std::lock_guard lock(shared->mutex);
      shared->finished = true;
    }
    shared->finished_changed.notify_all();
  });
}

// A thread stuck in the device (a server that stopped answering, a write
// that never returns) is left behind: the program ends without it.
AudioTone::~AudioTone() {
  shared_->quit.store(true, std::memory_order_release);
  shared_->notify();
  std::unique_lock lock(shared_->mutex);
  const bool finished =
      shared_->finished_changed.wait_for(lock, exit_wait, [this] { return shared_->finished; });
  lock.unlock();
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

void AudioTone::sound(std::uint16_t divisor, Nanoseconds at) {
  Shared& s = *shared_;
  if (s.state.load(std::memory_order_acquire) == State::silent) return;
  const std::size_t head = s.head.load(std::memory_order_relaxed);
  if (head - s.tail.load(std::memory_order_acquire) == Shared::ring_size) return;
  s.ring[head % Shared::ring_size] = {at.count(), divisor};
  s.head.store(head + 1, std::memory_order_release);
  s.notify();
}

void AudioTone::silence(Nanoseconds at) {
  sound(0, at);
}

bool AudioTone::wait_until_open() const {
  while (shared_->state.load(std::memory_order_acquire) == State::opening) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return shared_->state.load(std::memory_order_acquire) == State::playing;
}

bool AudioTone::streaming() const {
  return shared_->streaming.load(std::memory_order_acquire);
}

Nanoseconds AudioTone::worst_latency() const {
  return Nanoseconds(shared_->worst_latency_ns.load(std::memory_order_relaxed));
}

}  // namespace breltomi::platform
