#include "platform/pcm_factory.h"
#include "platform/windows/wasapi_pcm.h"

namespace breltomi::platform {
namespace {

// The device's buffer holds the cushion and room to spare. The cushion is
// a sound server's: under Wine, WASAPI is a stream to PulseAudio through a
// thread of Wine's own. Rendering runs 50 ms behind the clock, so that a
// tick that comes that late still has its change queued before the change's
// own sample is made: under Wine on two busy processors ticks came over
// 20 ms late, and with less a tone then now and then started late and ended
// early, by as much. The tunes play on their own: the lag is not heard.
constexpr WasapiPcmConfig device{.rate = 48000,
                                 .buffer = std::chrono::milliseconds(200),
                                 .cushion = std::chrono::milliseconds(100)};
constexpr std::chrono::microseconds render_lag = std::chrono::milliseconds(50);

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
