// What Emscripten 3.1.6's C library declares and lacks.

#include <pthread.h>

// A thread's name is only a label for the system's tools, which a browser
// does not show.
extern "C" int pthread_setname_np(pthread_t /*thread*/, const char* /*name*/) {
  return 0;
}
