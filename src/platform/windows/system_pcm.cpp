#include "platform/pcm_factory.h"
#include "platform/windows/wasapi_pcm.h"

namespace breltomi::platform {
namespace {

// The device's buffer holds the cushion and room to spare. The cushion is
// a sound server's: under Wine, WASAPI is a stream to PulseAudio through a
// thread of Wine's own, and with 50 ms on a busy machine a tone now and then
// lost a few milliseconds. Rendering runs a little behind the clock, so that
// a tick a little late has queued its change before its samples are made.
constexpr WasapiPcmConfig device{.rate = 48000,
                                 .buffer = std::chrono::milliseconds(200),
                                 .cushion = std::chrono::milliseconds(100)};
constexpr std::chrono::microseconds render_lag = std::chrono::milliseconds(4);

// The default sound device of Windows.
class SystemPcm final : public PcmFactory {
 public:
  OpenedStream open() override { return {WasapiPcm::open(device), render_lag}; }
};

}  // namespace

std::shared_ptr<PcmFactory> system_pcm() {
  return std::make_shared<SystemPcm>();
}

}  // namespace breltomi::platform
