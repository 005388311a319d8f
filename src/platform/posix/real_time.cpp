#include "platform/posix/real_time.h"

#include <dbus/dbus.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/posix/loaded_library.h"
#include "platform/thread.h"

namespace breltomi::platform {
namespace {

// clang-format off
#define BRELTOMI_DBUS_FUNCTIONS(X) \
  X(dbus_connection_open_private) \
  X(dbus_connection_get_is_authenticated) \
  X(dbus_connection_get_is_connected) \
  X(dbus_connection_read_write) \
  X(dbus_connection_send_with_reply_and_block) \
  X(dbus_connection_close) \
  X(dbus_connection_unref) \
  X(dbus_message_new_method_call) \
  X(dbus_message_append_args) \
  X(dbus_message_iter_init) \
  X(dbus_message_iter_get_arg_type) \
  X(dbus_message_iter_recurse) \
  X(dbus_message_iter_get_basic) \
  X(dbus_message_unref)
// clang-format on

// The message bus library's functions, looked up once; where it is not
// installed nobody asks rtkit.
struct DbusLibrary {
  BRELTOMI_DBUS_FUNCTIONS(BRELTOMI_FUNCTION_POINTER)

  static const DbusLibrary* load() {
    static const DbusLibrary* const once = []() -> const DbusLibrary* {
      static DbusLibrary loaded;
      const auto find = [](void* library, DbusLibrary& table) {
        bool all = true;
        BRELTOMI_DBUS_FUNCTIONS(BRELTOMI_FIND_FUNCTION)
        return all;
      };
      return load_library("libdbus-1.so.3", find, loaded) != nullptr ? &loaded : nullptr;
    }();
    return once;
  }
};

#undef BRELTOMI_DBUS_FUNCTIONS

struct Unref {
  void operator()(DBusMessage* message) const { DbusLibrary::load()->dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, Unref>;

constexpr const char* rtkit = "org.freedesktop.RealtimeKit1";
constexpr const char* rtkit_object = "/org/freedesktop/RealtimeKit1";
// Where libdbus finds the system bus unless DBUS_SYSTEM_BUS_ADDRESS says.
constexpr const char* default_system_bus = "unix:path=/var/run/dbus/system_bus_socket";
// All the audio thread may wait for the bus and rtkit together, once per
// start: a bus that hangs must not keep the tunes from starting.
constexpr std::chrono::milliseconds bus_budget{100};

// A connection of our own to the system bus, every call on it answered
// within one budget or not at all. Not the shared one libdbus keeps, which
// ends the process when the bus goes away.
class SystemBus {
 public:
  explicit SystemBus(const DbusLibrary& dbus) : dbus_(dbus) {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    connection_ =
        dbus_.dbus_connection_open_private(address ? address : default_system_bus, nullptr);
    // libdbus flushes a call with no time limit, which never ends while the
    // bus has not yet let us in: so that comes first, within the budget.
    while (connection_ != nullptr && !dbus_.dbus_connection_get_is_authenticated(connection_)) {
      const int left = left_ms();
      if (left > 0 && dbus_.dbus_connection_get_is_connected(connection_)) {
        dbus_.dbus_connection_read_write(connection_, left);
      } else {
        close();
      }
    }
    // The bus takes no other call before Hello.
    if (!call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello")) {
      close();
    }
  }
  ~SystemBus() { close(); }
  SystemBus(const SystemBus&) = delete;
  SystemBus& operator=(const SystemBus&) = delete;

  // The reply to `method` with `arguments` (each a type followed by a pointer
  // to its value), null on an error or when it does not come in time.
  template <typename... Arguments>
  Message call(const char* destination, const char* object, const char* interface,
               const char* method, Arguments... arguments) {
    // Once: a time below zero would be libdbus's default of 25 s.
    const int left = left_ms();
    if (connection_ == nullptr || left <= 0) return nullptr;
    const Message message(
        dbus_.dbus_message_new_method_call(destination, object, interface, method));
    if (message == nullptr ||
        !dbus_.dbus_message_append_args(message.get(), arguments..., DBUS_TYPE_INVALID)) {
      return nullptr;
    }
    return Message(
        dbus_.dbus_connection_send_with_reply_and_block(connection_, message.get(), left, nullptr));
  }

  // An integer property of rtkit's.
  std::optional<std::int64_t> rtkit_property(const char* name) {
    const char* interface = rtkit;
    const Message reply = call(rtkit, rtkit_object, "org.freedesktop.DBus.Properties", "Get",
                               DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name);
    DBusMessageIter iterator;
    DBusMessageIter value;
    if (reply == nullptr || !dbus_.dbus_message_iter_init(reply.get(), &iterator) ||
        dbus_.dbus_message_iter_get_arg_type(&iterator) != DBUS_TYPE_VARIANT) {
      return std::nullopt;
    }
    dbus_.dbus_message_iter_recurse(&iterator, &value);
    // rtkit's versions give its bounds as 32 or 64 bits.
    switch (dbus_.dbus_message_iter_get_arg_type(&value)) {
      case DBUS_TYPE_INT32: {
        dbus_int32_t number = 0;
        dbus_.dbus_message_iter_get_basic(&value, &number);
        return number;
      }
      case DBUS_TYPE_INT64: {
        dbus_int64_t number = 0;
        dbus_.dbus_message_iter_get_basic(&value, &number);
        return number;
      }
      default:
        return std::nullopt;
    }
  }

 private:
  int left_ms() const {
    using namespace std::chrono;
    return static_cast<int>(duration_cast<milliseconds>(deadline_ - steady_clock::now()).count());
  }

  void close() {
    if (connection_ == nullptr) return;
    dbus_.dbus_connection_close(connection_);
    dbus_.dbus_connection_unref(connection_);
    connection_ = nullptr;
  }

  const DbusLibrary& dbus_;
  const std::chrono::steady_clock::time_point deadline_ =
      std::chrono::steady_clock::now() + bus_budget;
  DBusConnection* connection_ = nullptr;
};

// Brings both of the process's limits of real-time processor time without a
// wait down to `most_us`: rtkit grants real time only to a process whose
// real-time threads are stopped once they spin that long.
bool limit_real_time_spin(std::int64_t most_us) {
  rlimit limit{};
  if (most_us <= 0 || ::getrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
  const auto most = static_cast<rlim_t>(most_us);
  limit.rlim_cur = std::min(limit.rlim_cur, most);
  limit.rlim_max = std::min(limit.rlim_max, most);
  return ::setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

std::optional<Raised> ask_rtkit() {
  const DbusLibrary* dbus = DbusLibrary::load();
  if (dbus == nullptr) return std::nullopt;
  SystemBus bus(*dbus);
  const std::optional<std::int64_t> most_priority = bus.rtkit_property("MaxRealtimePriority");
  const std::optional<std::int64_t> most_spin_us = bus.rtkit_property("RTTimeUSecMax");
  if (!most_priority || !most_spin_us) return std::nullopt;
  dbus_uint64_t thread = static_cast<dbus_uint64_t>(::gettid());
  const auto priority = static_cast<dbus_uint32_t>(
      std::clamp<std::int64_t>(*most_priority, 0, sound_server_priority));
  if (priority >= 1 && limit_real_time_spin(*most_spin_us) &&
      bus.call(rtkit, rtkit_object, rtkit, "MakeThreadRealtime", DBUS_TYPE_UINT64, &thread,
               DBUS_TYPE_UINT32, &priority)) {
    return Raised::real_time_by_rtkit;
  }
  dbus_int32_t niceness = sound_server_niceness;
  if (bus.call(rtkit, rtkit_object, rtkit, "MakeThreadHighPriority", DBUS_TYPE_UINT64, &thread,
               DBUS_TYPE_INT32, &niceness)) {
    return Raised::niceness_by_rtkit;
  }
  return std::nullopt;
}

}  // namespace

Raised raise_to_feed_a_device(bool privileged, rlim_t rtprio_limit) {
  int priority = sound_server_priority;
  if (!privileged && rtprio_limit != RLIM_INFINITY) {
    priority = static_cast<int>(std::min<rlim_t>(rtprio_limit, sound_server_priority));
  }
  const sched_param parameters{.sched_priority = priority};
  if (priority >= 1 && ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &parameters) == 0) {
    return Raised::real_time;
  }
  if (const std::optional<Raised> granted = ask_rtkit()) return *granted;
  keep_time_ahead_of_others();
  return Raised::niceness;
}

void feed_the_device_in_real_time() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0) limit.rlim_cur = 0;
  raise_to_feed_a_device(::geteuid() == 0, limit.rlim_cur);
}

}  // namespace breltomi::platform
