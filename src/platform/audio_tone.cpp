#include "platform/audio_tone.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/square_wave.h"
#include "platform/tone_changes.h"
#include "platform/tone_renderer.h"

namespace breltomi::platform {

struct AudioTone::Shared {
  explicit Shared(AudioToneOptions o)
      : streams(o.streams ? std::move(o.streams) : std::make_shared<SystemPcm>()),
        monitor(o.monitor ? std::move(o.monitor) : std::make_shared<AudioToneMonitor>()),
        amplitude(o.amplitude) {}

  void run();
  void finish() {
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    finished_changed.notify_all();
  }

  const std::shared_ptr<PcmFactory> streams;
  const std::shared_ptr<AudioToneMonitor> monitor;
  const std::int16_t amplitude;
  ToneChanges changes;
  // Set when no stream can be had: changes are then dropped at once.
  std::atomic<bool> silent{false};
  std::mutex mutex;
  std::condition_variable finished_changed;
  bool finished = false;
};

void AudioTone::Shared::run() {
  // Opened once at the start to know whether there is a device at all, and
  // so that the libraries and the configuration behind it are loaded before
  // the first sound.
  OpenedStream opened = streams->open();
  monitor->tried_to_open(opened.stream != nullptr);
  if (opened.stream == nullptr) {
    silent.store(true, std::memory_order_release);
    return;
  }
  // The stream is kept, paused, from the start: a sound server then keeps
  // the low latency it set up for it, where a new stream can wait for the
  // server's sink (PulseAudio's null sink runs up to 2 s ahead while no
  // stream asks for less). One that does not start paused is started on its
  // cushion of silence to be paused.
  if (PcmStream& pcm = *opened.stream; !pcm.paused()) {
    const std::vector<std::int16_t> silence(pcm.cushion(), 0);
    if (!pcm.write(silence.data(), silence.size(), ToneRenderer::write_stall) || !pcm.pause()) {
      opened.stream.reset();
    }
  }
  while (changes.wait()) {
    // A change that only switches the speaker off changes nothing now.
    while (changes.pending() && changes.front().divisor == 0) changes.pop();
    if (!changes.pending()) continue;
    if (opened.stream == nullptr) opened = streams->open();
    bool ok = false;
    if (opened.stream != nullptr) {
      // The one place that chooses what the samples look like.
      SquareWave wave(opened.stream->rate(), amplitude);
      ToneRenderer renderer(*opened.stream, changes, wave, opened.render_lag);
      monitor->set_streaming(true);
      ok = renderer.play(AudioClock::now()) != ToneRenderer::End::failed;
      monitor->note_latency(renderer.worst_latency());
    }
    if (!ok || !opened.stream->pause()) opened.stream.reset();
    monitor->set_streaming(false);
    if (!ok) {
      silent.store(true, std::memory_order_release);
      return;
    }
  }
}

AudioTone::AudioTone() : AudioTone(AudioToneOptions{}) {}

AudioTone::AudioTone(AudioToneOptions options)
    : shared_(std::make_shared<Shared>(std::move(options))) {
  thread_ = std::thread([shared = shared_] {
    shared->run();
    shared->finish();
  });
}

// A thread stuck in the device (a server that stopped answering, a write
// that never returns) is left behind: the program ends without it.
AudioTone::~AudioTone() {
  shared_->changes.quit();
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
  if (shared_->silent.load(std::memory_order_acquire)) return;
  shared_->changes.push({AudioClock::time_point(at), divisor});
}

void AudioTone::silence(Nanoseconds at) {
  sound(0, at);
}

}  // namespace breltomi::platform
