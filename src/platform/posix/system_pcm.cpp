/*
 * Opens the playback stream by trying the sound server first, when the options allow it, and
 * falling back to the ALSA device when that yields nothing. Timings kept as durations become frame
 * counts at the chosen rate on the way.
 */
#include "platform/posix/system_pcm.h"

#include "platform/posix/alsa_pcm.h"
#include "platform/posix/pulse_pcm.h"

namespace breltomi::platform {
namespace {

// Multiplies before dividing, so only a fraction of a frame is dropped: 10 ms at 48000 is 10000 *
// 48000 / 1000000 = 480.
unsigned frames(std::chrono::microseconds time, unsigned rate) {
  return static_cast<unsigned>(time.count() * rate / 1'000'000);
}

}  // namespace

OpenedStream SystemPcm::open() {
  const SystemPcmOptions& o = options_;
  if (o.sound_server) {
    const StreamTiming& t = o.server;
    if (auto pulse =
            PulsePcm::open({.rate = o.rate,
                            .period_frames = frames(t.period, o.rate),
                            .ahead_frames = frames(t.ahead, o.rate),
                            .request_frames = frames(o.server_request, o.rate),
                            .cushion_frames = frames(t.cushion, o.rate),
                            .pipewire_cushion_frames = frames(o.pipewire_cushion, o.rate)})) {
      return {std::move(pulse), t.render_lag};
    }
  }
  const StreamTiming& t = o.alsa;
  // The period must not be zero; 20 ms over 10 ms gives 2 periods.
  return {AlsaPcm::open({.device = o.device,
                         .rate = o.rate,
                         .period_frames = frames(t.period, o.rate),
                         .periods = static_cast<unsigned>(t.cushion / t.period)}),
          t.render_lag};
}

std::shared_ptr<PcmFactory> system_pcm() {
  return std::make_shared<SystemPcm>();
}

}  // namespace breltomi::platform
