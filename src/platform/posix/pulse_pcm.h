#pragma once
// A mono 16-bit playback stream on a PulseAudio-protocol sound server
// (PulseAudio, or PipeWire's PulseAudio service), reached directly rather
// than through ALSA's pulse plugin, whose own thread and buffer rules cost a
// second wake-up a period and a queue three periods long. The writing thread
// runs the client's event loop itself. The stream is written on the clock,
// well ahead, and a change is written again over what the server has not yet
// played (a write that seeks back first): the thread wakes a few times a
// second and for each change, not each time the server would ask.
//
// The client library is loaded when the first stream is opened, on the
// calling thread: the program starts as fast without it, and where it is not
// installed the stream is simply not there.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/pcm_stream.h"

namespace breltomi::platform {

struct PulsePcmConfig {
  unsigned rate = 48000;
  // The frames written at each wake-up on the clock.
  unsigned period_frames = 4608;
  // The most frames written ahead of the moment the renderer has reached.
  unsigned ahead_frames = 96000;
  // The server's request size: it sets the sink's latency (below) and would
  // set how often the server asks, but the stream is kept fuller than it
  // asks for.
  unsigned request_frames = 576;
  // The frames kept queued at the server in front of what is being rendered,
  // and on PipeWire's PulseAudio service, which takes the queue on its
  // graph's short cycle and keeps time with less.
  unsigned cushion_frames = 1152;
  unsigned pipewire_cushion_frames = 768;
  // The latency asked of the server's sink, beyond the queue. PipeWire's
  // service runs its graph on a cycle of this length: 512 frames (10.7 ms)
  // is long enough that a busy machine does not miss a cycle, which would
  // cost the tone that cycle.
  unsigned sink_latency_frames = 240;
  unsigned pipewire_sink_latency_frames = 512;
  // How long connecting may take before the server counts as absent.
  std::chrono::milliseconds connect_timeout{2000};
};

class PulsePcm final : public PcmStream {
 public:
  // The stream, connected and corked, on the server the user's session names
  // (never starting one); null when none answers in time.
  static std::unique_ptr<PulsePcm> open(const PulsePcmConfig& config);
  ~PulsePcm() override;
  PulsePcm(const PulsePcm&) = delete;
  PulsePcm& operator=(const PulsePcm&) = delete;

  unsigned rate() const override { return config_.rate; }
  std::size_t period() const override { return config_.period_frames; }
  std::size_t cushion() const override { return config_.cushion_frames; }
  std::size_t ahead() const override { return config_.ahead_frames; }

  // Sleeps on the changes alone: what the server sends meanwhile is handled
  // at the next write.
  TimePoint wait(TimePoint deadline, const ToneChanges& changes, std::uint32_t noticed) override;
  // The stream counts as stalled when, for `stall` while it ran and the
  // program wrote to it, the server has neither asked for samples nor played
  // on.
  bool write(std::size_t back, const std::int16_t* frames, std::size_t count,
             std::chrono::milliseconds stall) override;
  // From the server's latest timing report, carried on to now at the
  // stream's rate: frames past the position it reads from.
  std::int64_t queued() override;
  // What is queued but the 2 ms the server may take while the write is on
  // its way.
  std::size_t rewritable() override;
  // What is queued and the server's latency beyond it (the sink's and the
  // transport's).
  std::int64_t delay() override;

  bool pause() override;
  bool paused() const override { return paused_; }

 private:
  // The client's event loop, its connection and the stream.
  struct Connection;
  struct Position {
    std::int64_t queued = 0;  // written, not yet taken by the server
    std::int64_t beyond = 0;  // the server's own latency after that
  };
  std::optional<Position> position();

  PulsePcm(const PulsePcmConfig& config, std::unique_ptr<Connection> connection);

  PulsePcmConfig config_;
  std::unique_ptr<Connection> connection_;
  bool paused_ = true;
};

}  // namespace breltomi::platform
