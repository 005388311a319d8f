#pragma once
// The tone generator's stream on Linux: the desktop's sound server when one
// answers (PulseAudio, or PipeWire's PulseAudio service), reached directly,
// and else an ALSA device.

#include <chrono>
#include <string>
#include <utility>

#include "platform/pcm_factory.h"

namespace breltomi::platform {

struct SystemPcmOptions {
  // Play on a PulseAudio-protocol sound server when one answers, and on the
  // ALSA device only when none does.
  bool sound_server = true;
  std::string device = "default";
  unsigned rate = 48000;
  // The ALSA device's buffer is the cushion, a whole number of periods: the
  // stream starts once it is full, and stays about that full.
  StreamTiming alsa{.period = std::chrono::milliseconds(10),
                    .cushion = std::chrono::milliseconds(20),
                    .render_lag = std::chrono::milliseconds(4)};
  // A sound server's sink takes the queue in blocks of its own and adds its
  // own latency: the cushion holds such a block and a wake-up that comes a
  // little late for a change. A sounding entry is written to its end at once
  // (up to 2 s ahead), and silence ahead of that; the stream is topped up
  // every 96 ms, and each wake-up costs far more than the samples it draws.
  // Rendering keeps up with the clock (no lag): a change is written as soon
  // as the tick hands it over, and one that comes a little late still lands
  // on its own sample, which the server has not yet played. The server's
  // request size (12 ms) sets the sink's latency.
  StreamTiming server{.period = std::chrono::milliseconds(96),
                      .cushion = std::chrono::milliseconds(24),
                      .render_lag = std::chrono::milliseconds(0),
                      .ahead = std::chrono::milliseconds(2000)};
  std::chrono::microseconds server_request = std::chrono::milliseconds(12);
  // PipeWire's PulseAudio service takes the queue on its graph's cycle of a
  // few milliseconds and plays a block more behind it than PulseAudio, so it
  // keeps time with a smaller cushion: a change sounds about as soon after its
  // tick on both (the README's figures), within 30 ms.
  std::chrono::microseconds pipewire_cushion = std::chrono::milliseconds(16);
};

class SystemPcm final : public PcmFactory {
 public:
  explicit SystemPcm(SystemPcmOptions options = {}) : options_(std::move(options)) {}
  OpenedStream open() override;

 private:
  SystemPcmOptions options_;
};

}  // namespace breltomi::platform
