#pragma once
// Where the tone generator's stream comes from. The system's own choice plays
// on the desktop's sound server when one answers (PulseAudio, or PipeWire's
// PulseAudio service), reached directly, and else on an ALSA device.

#include <chrono>
#include <memory>
#include <string>

#include "platform/pcm_stream.h"

namespace breltomi::platform {

// How the renderer writes a stream. It wakes once a period and renders
// `render_lag` behind the clock; it keeps `cushion` written ahead of what it
// renders. A change sounds about the lag and the cushion after its tick.
struct StreamTiming {
  std::chrono::microseconds period;
  std::chrono::microseconds cushion;
  std::chrono::microseconds render_lag;
};

struct OpenedStream {
  std::unique_ptr<PcmStream> stream;  // null: none could be opened
  std::chrono::microseconds render_lag{0};
};

class PcmFactory {
 public:
  virtual ~PcmFactory() = default;
  // A new stream, or none; says nothing either way. May take as long as the
  // device or server takes to answer, and is called on the audio thread only.
  virtual OpenedStream open() = 0;
};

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
  // own latency: the cushion holds a period and such a block, and the lag is
  // kept short, for every millisecond here is one more from a tick to its
  // sound. Each wake-up costs the server a wake-up too, so the period is long,
  // but short enough to leave about 12 ms queued when the server asks: with
  // 15 ms, PulseAudio mixing a second stream (a player of silence) now and
  // then asked 5 ms late, with under 5 ms queued, and the stream ran dry (two
  // dozen underflows a run, heard as short holes in the tones).
  StreamTiming server{.period = std::chrono::milliseconds(12),
                      .cushion = std::chrono::milliseconds(24),
                      .render_lag = std::chrono::milliseconds(2)};
  // PipeWire's PulseAudio service takes the queue on its graph's cycle of a
  // few milliseconds and plays a block more behind it than PulseAudio: with
  // 24 ms a change sounded 30.5-32.4 ms after its tick, with 20 ms 26.0-28.1 ms
  // (PulseAudio 17.7-17.9 ms, but with 8 ms left when it asks, short of what
  // it needs beside a second stream).
  std::chrono::microseconds pipewire_cushion = std::chrono::milliseconds(20);
};

class SystemPcm final : public PcmFactory {
 public:
  explicit SystemPcm(SystemPcmOptions options = {}) : options_(std::move(options)) {}
  OpenedStream open() override;

 private:
  SystemPcmOptions options_;
};

}  // namespace breltomi::platform
