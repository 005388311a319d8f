#include "support/fake_terminal.h"

namespace breltomi::tests {

platform::ReadResult FakeTerminal::read_byte(int timeout_ms) {
  if (input_.empty()) {
    return {timeout_ms >= 0 && console_ ? platform::ReadStatus::timeout : platform::ReadStatus::end,
            0};
  }
  if (timeout_ms >= 0 && timeouts_given_ < timeouts_before_each_byte) {
    ++timeouts_given_;
    return {platform::ReadStatus::timeout, 0};
  }
  timeouts_given_ = 0;
  unsigned char byte = static_cast<unsigned char>(input_.front());
  input_.pop_front();
  return {platform::ReadStatus::byte, byte};
}

}  // namespace breltomi::tests
