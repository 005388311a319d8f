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
      : streams(o.streams ? std::move(o.streams) : system_pcm()),
        monitor(o.monitor ? std::move(o.monitor) : std::make_shared<AudioToneMonitor>()),
        amplitude(o.amplitude) {}

  void run();
  bool open();
  void play();
  void follow();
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
  SoundClock clock;
  std::mutex mutex;
  std::condition_variable finished_changed;
  bool finished = false;

  // Used by the audio thread alone.
  OpenedStream opened;
  // Whether the latest change taken left an audible pitch sounding.
  bool sounding = false;
};

namespace {

// A stream that came back this much after the change that asked for it
// starts at a later change instead, so that it keeps its usual delay.
constexpr std::chrono::milliseconds max_late_start{40};

}  // namespace

// One try at a stream: the factory asks the sound server, then the device.
bool AudioTone::Shared::open() {
  opened = streams->open();
  monitor->tried_to_open(opened.stream != nullptr);
  return opened.stream != nullptr;
}

// One stretch of sound on the stream, from the oldest change on.
void AudioTone::Shared::play() {
  // The one place that chooses what the samples look like.
  SquareWave wave(opened.stream->rate(), amplitude);
  ToneRenderer renderer(*opened.stream, changes, wave, clock, opened.render_lag);
  monitor->set_streaming(true);
  const ToneRenderer::End end = renderer.play(AudioClock::now());
  monitor->note_latency(renderer.worst_latency());
  sounding = audible(renderer.last_divisor());
  if (end == ToneRenderer::End::failed || !opened.stream->pause()) opened.stream.reset();
  monitor->set_streaming(false);
}

// Without a stream the changes are taken as they come and sound nowhere;
// the first one that starts a sound after silence gets one try at a new
// stream, and when that works it starts the next stretch.
void AudioTone::Shared::follow() {
  const ToneChange change = changes.front();
  if (audible(change.divisor) && !sounding && open()) {
    // What came while the stream was being opened and is long past now is
    // dropped: the stretch starts at the first change still fresh.
    const AudioClock::time_point fresh_from = AudioClock::time_point(clock.now()) - max_late_start;
    while (changes.pending() && changes.front().at < fresh_from) {
      sounding = audible(changes.front().divisor);
      changes.pop();
    }
    return;
  }
  sounding = audible(change.divisor);
  changes.pop();
}

// The stream is opened once at the start, to know whether there is one at
// all, so that the libraries and the configuration behind it are loaded
// before the first sound, and so that it is kept, paused, from then on: a
// sound server keeps the low latency it set up for it, where a new stream can
// wait for the server's sink (PulseAudio's null sink runs up to 2 s ahead
// while no stream asks for less). One that does not start paused is started
// on its cushion of silence to be paused.
//
// A stream that fails, or stalls for good, is closed; so is one that cannot
// pause. The next sound after silence tries again, once.
void AudioTone::Shared::run() {
  if (open() && !opened.stream->paused()) {
    PcmStream& pcm = *opened.stream;
    const std::vector<std::int16_t> silence(pcm.cushion(), 0);
    if (!pcm.write(0, silence.data(), silence.size(), ToneRenderer::write_stall) || !pcm.pause()) {
      opened.stream.reset();
    }
  }
  while (changes.wait()) {
    if (opened.stream == nullptr) {
      follow();
      continue;
    }
    // A change that only switches the speaker off changes nothing now.
    while (changes.pending() && changes.front().divisor == 0) {
      changes.pop();
      sounding = false;
    }
    if (changes.pending()) play();
  }
}

AudioTone::AudioTone() : AudioTone(AudioToneOptions{}) {}

AudioTone::AudioTone(AudioToneOptions options) {
  const bool later = options.start_later;
  shared_ = std::make_shared<Shared>(std::move(options));
  if (!later) start();
}

void AudioTone::start() {
  if (started_) return;
  started_ = true;
  const bool started = thread_.start("breltomi audio", stack_bytes, [shared = shared_] {
    // A file of a sound library's that grows past the process's size limit
    // (the client library's shared memory) fails, rather than ending the run.
    let_writes_past_the_size_limit_fail();
    feed_the_device_in_real_time();
    shared->run();
    shared->finish();
  });
  if (!started) shared_->monitor->no_thread();
}

// A thread stuck in the device (a server that stopped answering, a write
// that never returns) is left behind: the program ends without it.
AudioTone::~AudioTone() {
  if (!thread_.joinable()) return;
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

SoundClock& AudioTone::clock() {
  return shared_->clock;
}

void AudioTone::sound(std::uint16_t divisor, Nanoseconds at, Nanoseconds until) {
  const AudioClock::time_point ends =
      until == until_next_change ? AudioClock::time_point::max() : AudioClock::time_point(until);
  shared_->changes.push({AudioClock::time_point(at), ends, divisor});
}

void AudioTone::silence(Nanoseconds at) {
  sound(0, at, until_next_change);
}

}  // namespace breltomi::platform
