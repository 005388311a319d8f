#include "platform/pcm_factory.h"
#include "platform/windows/wasapi_pcm.h"

namespace breltomi::platform {
namespace {

// The device's buffer holds the cushion and a period more; rendering runs a
// little behind the clock, so that a tick a little late has queued its
// change before its samples are made.
constexpr WasapiPcmConfig device{.rate = 48000,
                                 .buffer = std::chrono::milliseconds(100),
                                 .cushion = std::chrono::milliseconds(50)};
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
