/*
 * Plays a scripted terminal: writes collect in a string, optionally up to a limit, and reads take
 * bytes from a queue, with size changes and timeouts slipped in between.
 */
#include "support/fake_terminal.h"

#include <algorithm>

namespace breltomi::tests {

std::optional<platform::OutputFailure> FakeTerminal::write(std::string_view bytes) {
  ++writes;
  if (room && output.size() + bytes.size() > *room) {
    // With room 10 and 8 bytes held, a 5 byte write keeps 2 and fails; std::min stops the
    // subtraction from wrapping when output is already past room.
    output.append(bytes.substr(0, *room - std::min(*room, output.size())));
    return platform::OutputFailure{failure};
  }
  output.append(bytes);
  return std::nullopt;
}

platform::ReadResult FakeTerminal::read_byte(int timeout_ms) {
  written_at_reads.push_back(output.size());
  // Compared for equality, so changes must be listed by rising after_bytes: one whose count has
  // passed would block those behind it.
  if (next_change_ < scripted_changes.size() &&
      scripted_changes[next_change_].after_bytes == bytes_read_) {
    ScriptedChange& change = scripted_changes[next_change_++];
    change.output_at = output.size();
    changes = change.changes;
    screen_size = change.size;
    return {platform::ReadStatus::changed, 0};
  }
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
  ++bytes_read_;
  return {platform::ReadStatus::byte, byte};
}

}  // namespace breltomi::tests
