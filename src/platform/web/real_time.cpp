#include "platform/thread.h"

namespace breltomi::platform {

// A browser gives a worker no real-time scheduling to ask for.
void feed_the_device_in_real_time() {
  keep_time_ahead_of_others();
}

}  // namespace breltomi::platform
