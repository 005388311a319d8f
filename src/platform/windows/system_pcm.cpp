#include "platform/pcm_factory.h"

namespace breltomi::platform {
namespace {

// No stream yet on Windows: the tone generator follows the changes silently.
class NoPcm final : public PcmFactory {
 public:
  OpenedStream open() override { return {}; }
};

}  // namespace

std::shared_ptr<PcmFactory> system_pcm() {
  return std::make_shared<NoPcm>();
}

}  // namespace breltomi::platform
