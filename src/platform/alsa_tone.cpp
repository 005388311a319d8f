#include "platform/alsa_tone.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

namespace breltomi::platform {
namespace {

using Clock = std::chrono::steady_clock;

// ALSA reports failures on stderr by default; a missing sound card is normal
// for this program and must not show on its screen.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// How far rendering stays behind the clock, so that a tick that runs a little
// late has queued its change before the samples it affects are made.
constexpr std::int64_t render_lag_ns = 4'000'000;

// Periods of silence written before the first rendered one: room for the
// audio thread to wake up late without running the device dry.
constexpr int cushion_periods = 2;

constexpr double highest_audible_hz = 20000.0;

// The square wave with a phase that carries over a change of pitch, so a new
// pitch starts at a sample boundary without a click.
class SquareWave {
 public:
  SquareWave(unsigned rate, std::int16_t amplitude) : rate_(rate), amplitude_(amplitude) {}

  void set(std::uint16_t divisor) {
    const double hz = divisor == 0 ? 0.0 : static_cast<double>(timer_clock_hz) / divisor;
    if (hz <= 0.0 || hz > highest_audible_hz || hz >= rate_ / 2.0) {
      on_ = false;
      return;
    }
    if (!on_) phase_ = 0.0;
    on_ = true;
    step_ = hz / rate_;
  }

  std::int16_t next() {
    if (!on_) return 0;
    const std::int16_t value = phase_ < 0.5 ? amplitude_ : static_cast<std::int16_t>(-amplitude_);
    phase_ += step_;
    if (phase_ >= 1.0) phase_ -= 1.0;
    return value;
  }

 private:
  unsigned rate_;
  std::int16_t amplitude_;
  bool on_ = false;
  double phase_ = 0.0;
  double step_ = 0.0;
};

// Writes every frame, getting the device going again after an underrun or a
// suspend. Returns false when the device cannot be used any more.
bool write_all(snd_pcm_t* pcm, const std::int16_t* frames, snd_pcm_uframes_t count) {
  while (count > 0) {
    const snd_pcm_sframes_t written = snd_pcm_writei(pcm, frames, count);
    if (written == -EAGAIN) continue;
    if (written < 0) {
      if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) return false;
      continue;
    }
    frames += written;
    count -= static_cast<snd_pcm_uframes_t>(written);
  }
  return true;
}

snd_pcm_t* open_device(const AlsaToneOptions& options, snd_pcm_uframes_t& period) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, options.device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
  snd_pcm_uframes_t buffer = 0;
  snd_pcm_sw_params_t* software = nullptr;
  bool ok = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                               options.rate, 1, options.latency_us) >= 0 &&
            snd_pcm_get_params(pcm, &buffer, &period) >= 0 && period > 0 &&
            snd_pcm_sw_params_malloc(&software) >= 0;
  if (ok) {
    // Start playing after one period rather than a full buffer.
    ok = snd_pcm_sw_params_current(pcm, software) >= 0 &&
         snd_pcm_sw_params_set_start_threshold(pcm, software, period) >= 0 &&
         snd_pcm_sw_params(pcm, software) >= 0;
    snd_pcm_sw_params_free(software);
  }
  if (!ok) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

}  // namespace

AlsaTone::AlsaTone() : AlsaTone(AlsaToneOptions{}) {}

AlsaTone::AlsaTone(AlsaToneOptions options) : options_(std::move(options)) {
  snd_lib_error_set_handler(quiet_alsa);
  thread_ = std::thread([this] { run(); });
}

AlsaTone::~AlsaTone() {
  quit_.store(true, std::memory_order_release);
  thread_.join();
}

void AlsaTone::sound(std::uint16_t divisor, Nanoseconds at) {
  push({at.count(), divisor});
}

void AlsaTone::silence(Nanoseconds at) {
  push({at.count(), 0});
}

void AlsaTone::push(Change change) {
  if (state_.load(std::memory_order_acquire) == State::silent) return;
  const std::size_t head = head_.load(std::memory_order_relaxed);
  if (head - tail_.load(std::memory_order_acquire) == ring_size)
    return;  // never with a live thread
  ring_[head % ring_size] = change;
  head_.store(head + 1, std::memory_order_release);
}

bool AlsaTone::wait_until_open() const {
  while (state_.load(std::memory_order_acquire) == State::opening) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return state_.load(std::memory_order_acquire) == State::playing;
}

// The change's sample stands `frames_from_end` frames before the end of what
// was just written; the device plays that end after its reported delay.
void AlsaTone::note_latency(snd_pcm_t* pcm, std::int64_t change_at_ns,
                            std::int64_t frames_from_end) {
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_delay(pcm, &delay) < 0) delay = 0;
  const std::int64_t now_ns =
      std::chrono::duration_cast<Nanoseconds>(Clock::now().time_since_epoch()).count();
  const std::int64_t plays_at_ns = now_ns + (static_cast<std::int64_t>(delay) - frames_from_end) *
                                                1'000'000'000 /
                                                static_cast<std::int64_t>(options_.rate);
  const std::int64_t latency = plays_at_ns - change_at_ns;
  if (latency > worst_latency_ns_.load(std::memory_order_relaxed)) {
    worst_latency_ns_.store(latency, std::memory_order_relaxed);
  }
}

void AlsaTone::run() {
  snd_pcm_uframes_t period = 0;
  snd_pcm_t* pcm = open_device(options_, period);
  if (pcm == nullptr) {
    state_.store(State::silent, std::memory_order_release);
    return;
  }
  state_.store(State::playing, std::memory_order_release);

  std::vector<std::int16_t> samples(period, 0);
  bool ok = true;
  for (int i = 0; i < cushion_periods && ok; ++i) ok = write_all(pcm, samples.data(), period);

  const std::int64_t rate = options_.rate;
  const auto sample_time_ns = [rate](std::int64_t s) {
    return s / rate * 1'000'000'000 + s % rate * 1'000'000'000 / rate;
  };
  const std::int64_t origin_ns =
      std::chrono::duration_cast<Nanoseconds>(Clock::now().time_since_epoch()).count();
  SquareWave wave(options_.rate, options_.amplitude);
  std::int64_t first = 0;
  while (ok && !quit_.load(std::memory_order_acquire)) {
    const std::int64_t end = first + static_cast<std::int64_t>(period);
    std::this_thread::sleep_until(
        Clock::time_point(Nanoseconds(origin_ns + sample_time_ns(end) + render_lag_ns)));
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    // The first change sounded in this period: its due time and its sample.
    std::int64_t change_at_ns = -1;
    std::int64_t change_sample = 0;
    for (std::int64_t s = first; s < end; ++s) {
      const std::int64_t t = origin_ns + sample_time_ns(s);
      for (; tail != head && ring_[tail % ring_size].at_ns <= t; ++tail) {
        wave.set(ring_[tail % ring_size].divisor);
        if (change_at_ns < 0) {
          change_at_ns = ring_[tail % ring_size].at_ns;
          change_sample = s;
        }
      }
      samples[static_cast<std::size_t>(s - first)] = wave.next();
    }
    tail_.store(tail, std::memory_order_release);
    ok = write_all(pcm, samples.data(), period);
    if (ok && change_at_ns >= 0) note_latency(pcm, change_at_ns, end - change_sample);
    first = end;
  }
  if (!ok) state_.store(State::silent, std::memory_order_release);
  snd_pcm_drop(pcm);
  snd_pcm_close(pcm);
}

}  // namespace breltomi::platform
