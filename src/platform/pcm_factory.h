#pragma once
// Where the tone generator's stream comes from. Each system has its own
// choice (system_pcm()); tests give fakes.

#include <chrono>
#include <memory>

#include "platform/pcm_stream.h"

namespace breltomi::platform {

// How the renderer writes a stream (pcm_stream.h). It wakes at least once a
// period and renders `render_lag` behind the clock; it keeps `cushion`
// written for good ahead of what the device takes. A change sounds about the
// lag and the cushion after its tick. A stream that lets frames be written
// again gets up to `ahead` more.
struct StreamTiming {
  std::chrono::microseconds period;
  std::chrono::microseconds cushion;
  std::chrono::microseconds render_lag;
  std::chrono::microseconds ahead{0};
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

// The system's own choice of stream, with its defaults.
std::shared_ptr<PcmFactory> system_pcm();

}  // namespace breltomi::platform
