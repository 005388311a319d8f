#include "platform/posix/alsa_pcm.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <vector>

#include "platform/posix/loaded_library.h"

namespace breltomi::platform {

// clang-format off
#define BRELTOMI_ALSA_FUNCTIONS(X) \
  X(snd_lib_error_set_handler) \
  X(snd_pcm_open) \
  X(snd_pcm_close) \
  X(snd_pcm_hw_params_sizeof) \
  X(snd_pcm_hw_params_any) \
  X(snd_pcm_hw_params_set_access) \
  X(snd_pcm_hw_params_set_format) \
  X(snd_pcm_hw_params_set_channels) \
  X(snd_pcm_hw_params_set_rate_near) \
  X(snd_pcm_hw_params_set_period_size_near) \
  X(snd_pcm_hw_params_set_buffer_size_near) \
  X(snd_pcm_hw_params) \
  X(snd_pcm_hw_params_get_period_size) \
  X(snd_pcm_hw_params_get_buffer_size) \
  X(snd_pcm_sw_params_sizeof) \
  X(snd_pcm_sw_params_current) \
  X(snd_pcm_sw_params_set_start_threshold) \
  X(snd_pcm_sw_params) \
  X(snd_pcm_writei) \
  X(snd_pcm_wait) \
  X(snd_pcm_recover) \
  X(snd_pcm_delay) \
  X(snd_pcm_avail) \
  X(snd_pcm_drop) \
  X(snd_pcm_prepare)
// clang-format on

// ALSA's functions, looked up once when the first stream is opened, so that
// the program does not map the library and what it needs before its first
// prompt. The library stays loaded for good: a stream's thread may be left
// behind inside it at the end.
struct AlsaPcm::Library {
  BRELTOMI_ALSA_FUNCTIONS(BRELTOMI_FUNCTION_POINTER)

  // Sets the stream up for `config`; what the device granted in the rest.
  bool set_up(snd_pcm_t* pcm, const AlsaPcmConfig& config, unsigned& rate,
              snd_pcm_uframes_t& period, snd_pcm_uframes_t& buffer) const;

  static const Library* load() {
    static const Library* const once = []() -> const Library* {
      static Library loaded;
      const auto find = [](void* library, Library& table) {
        bool all = true;
        BRELTOMI_ALSA_FUNCTIONS(BRELTOMI_FIND_FUNCTION)
        return all;
      };
      return load_library("libasound.so.2", find, loaded) != nullptr ? &loaded : nullptr;
    }();
    return once;
  }
};

#undef BRELTOMI_ALSA_FUNCTIONS

namespace {

// ALSA reports failures on stderr by default; a missing sound card is normal
// for this program and must not show on its screen.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

bool AlsaPcm::Library::set_up(snd_pcm_t* pcm, const AlsaPcmConfig& config, unsigned& rate,
                              snd_pcm_uframes_t& period, snd_pcm_uframes_t& buffer) const {
  const Library& a = *this;
  std::vector<unsigned char> hw_storage(a.snd_pcm_hw_params_sizeof(), 0);
  auto* hw = reinterpret_cast<snd_pcm_hw_params_t*>(hw_storage.data());
  rate = config.rate;
  period = config.period_frames;
  buffer = static_cast<snd_pcm_uframes_t>(config.period_frames) * config.periods;
  int direction = 0;
  if (a.snd_pcm_hw_params_any(pcm, hw) < 0 ||
      a.snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      a.snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0 ||
      a.snd_pcm_hw_params_set_channels(pcm, hw, 1) < 0 ||
      a.snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &direction) < 0 ||
      a.snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &direction) < 0 ||
      a.snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0 ||
      a.snd_pcm_hw_params(pcm, hw) < 0 ||
      a.snd_pcm_hw_params_get_period_size(hw, &period, &direction) < 0 ||
      a.snd_pcm_hw_params_get_buffer_size(hw, &buffer) < 0 || period == 0 || buffer < period) {
    return false;
  }
  std::vector<unsigned char> sw_storage(a.snd_pcm_sw_params_sizeof(), 0);
  auto* sw = reinterpret_cast<snd_pcm_sw_params_t*>(sw_storage.data());
  // Start playing once the buffer is full.
  return a.snd_pcm_sw_params_current(pcm, sw) >= 0 &&
         a.snd_pcm_sw_params_set_start_threshold(pcm, sw, buffer) >= 0 &&
         a.snd_pcm_sw_params(pcm, sw) >= 0;
}

std::unique_ptr<AlsaPcm> AlsaPcm::open(const AlsaPcmConfig& config) {
  const Library* library = Library::load();
  if (library == nullptr) return nullptr;
  const Library& a = *library;
  a.snd_lib_error_set_handler(quiet_alsa);
  snd_pcm_t* pcm = nullptr;
  if (a.snd_pcm_open(&pcm, config.device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    return nullptr;
  }
  std::unique_ptr<AlsaPcm> result(new AlsaPcm(a, pcm));
  snd_pcm_uframes_t period = 0;
  snd_pcm_uframes_t buffer = 0;
  if (!a.set_up(pcm, config, result->rate_, period, buffer)) return nullptr;
  result->period_ = period;
  result->buffer_ = buffer;
  return result;
}

AlsaPcm::~AlsaPcm() {
  a_.snd_pcm_close(pcm_);
}

PcmStream::TimePoint AlsaPcm::wait(TimePoint deadline, const ToneChanges& changes,
                                   std::uint32_t noticed) {
  changes.sleep_until(noticed, deadline);
  return AudioClock::now();
}

bool AlsaPcm::write(std::size_t back, const std::int16_t* frames, std::size_t count,
                    std::chrono::milliseconds stall) {
  if (back != 0) return false;
  paused_ = false;
  // The device took frames last, as far as this write knows, when it began.
  TimePoint give_up_at = AudioClock::now() + stall;
  while (count > 0) {
    const snd_pcm_sframes_t written = a_.snd_pcm_writei(pcm_, frames, count);
    if (written == -EAGAIN) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up_at - AudioClock::now());
      if (left.count() <= 0) return false;
      a_.snd_pcm_wait(pcm_, static_cast<int>(left.count()));
      continue;
    }
    if (written < 0) {
      if (a_.snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) return false;
      continue;
    }
    frames += written;
    count -= static_cast<std::size_t>(written);
    if (written > 0) give_up_at = AudioClock::now() + stall;
  }
  return true;
}

std::int64_t AlsaPcm::delay() {
  snd_pcm_sframes_t frames = 0;
  if (a_.snd_pcm_delay(pcm_, &frames) < 0) return -1;
  return frames;
}

std::int64_t AlsaPcm::queued() {
  const snd_pcm_sframes_t avail = a_.snd_pcm_avail(pcm_);
  if (avail < 0) return -1;
  const auto room = static_cast<std::size_t>(avail);
  return room >= buffer_ ? 0 : static_cast<std::int64_t>(buffer_ - room);
}

// Stopped and emptied, and ready for the next write.
bool AlsaPcm::pause() {
  if (paused_) return true;
  if (a_.snd_pcm_drop(pcm_) < 0 || a_.snd_pcm_prepare(pcm_) < 0) return false;
  paused_ = true;
  return true;
}

}  // namespace breltomi::platform
