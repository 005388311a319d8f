#include "platform/web/web_pcm.h"

#include <emscripten/emscripten.h>

#include "platform/pcm_factory.h"

namespace breltomi::platform {
namespace {

constinit ToneRing page_tones;

// No stream yet: the worklet's side is made, the audio thread's waits for
// the seam that takes a device fed from a ring. The run is silent, as
// without a sound device.
class WebPcmFactory final : public PcmFactory {
 public:
  OpenedStream open() override { return {}; }
};

}  // namespace

ToneRing& tone_ring() {
  return page_tones;
}

std::shared_ptr<PcmFactory> system_pcm() {
  return std::make_shared<WebPcmFactory>();
}

}  // namespace breltomi::platform

// Where the page finds the ring.
extern "C" EMSCRIPTEN_KEEPALIVE breltomi::platform::ToneRing* breltomi_tone_ring() {
  return &breltomi::platform::tone_ring();
}
