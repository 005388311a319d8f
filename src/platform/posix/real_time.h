#pragma once
// Real-time scheduling for the thread that feeds the sound device, as the
// sound servers take it for their own: directly where the process may have
// it, else from rtkit, the desktop's real-time broker on the system bus,
// which grants it to an unprivileged user's thread within its own limits.

#include <sys/resource.h>

namespace breltomi::platform {

// PulseAudio's and PipeWire's own threads run at this niceness, and their
// real-time threads at this priority.
inline constexpr int sound_server_niceness = -11;
inline constexpr int sound_server_priority = 5;

// What the calling thread was raised to; `niceness` is only asked of the
// system, which may refuse it.
enum class Raised { real_time, real_time_by_rtkit, niceness_by_rtkit, niceness };

// Raises the calling thread, the first that is granted of: first in, first
// out at sound_server_priority (or `rtprio_limit`, the process's RLIMIT_RTPRIO,
// when lower and not `privileged`); the same from rtkit, with the process's
// RLIMIT_RTTIME brought within rtkit's bound as rtkit requires; niceness
// sound_server_niceness from rtkit; that niceness from the system. Waits for
// the bus at most about 100 ms in all, and says nothing on any failure.
Raised raise_to_feed_a_device(bool privileged, rlim_t rtprio_limit);

}  // namespace breltomi::platform
