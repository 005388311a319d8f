// The audio thread's real-time scheduling as an unprivileged user gets it:
// from rtkit on the system bus, played here by a fake on a private bus that
// records what it is asked, or from the system where rtkit or the bus is
// missing or hangs.

#include "platform/posix/real_time.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/sandbox.h"
#include "support/scoped_environment.h"

namespace breltomi::tests {
namespace {

using namespace std::chrono_literals;
using platform::Raised;

// Runs a real thread through raise_to_feed_a_device under each row's conditions, then compares the
// scheduling it ends with, and what the fake was asked, with what the row expects. The test body
// first puts up the row's bus and points DBUS_SYSTEM_BUS_ADDRESS at it, and only then starts the
// asking thread. The fake serves its bus connection on a thread of its own and shares its list of
// requests with the test under a mutex. Its grants are replies only, so the kernel's view of the
// thread changes only where the code under test raised it directly.
constexpr const char* rtkit_name = "org.freedesktop.RealtimeKit1";

// A message bus of the test's own, which anyone may use and own names on.
class PrivateBus {
 public:
  // Leaves address_ empty when the daemon prints nothing within 5 seconds or ends first, which the
  // test checks before going on. The socket and the configuration live in `dir`, so the directory
  // must outlast the bus.
  explicit PrivateBus(const std::string& dir) {
    const std::string config = dir + "/bus.conf";
    write_file(config, "<busconfig><listen>unix:path=" + dir +
                           "/system_bus_socket</listen><auth>EXTERNAL</auth>"
                           "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                           "</policy></busconfig>\n");
    ChildOptions options;
    options.output = Stream::pipe();
    // With --nofork the daemon stays the child started here instead of moving to a background
    // process that daemon_ would not hold.
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork",
                                 "--print-address"},
        options);
    // It prints its address once it listens.
    pollfd ready{daemon_->output_fd(), POLLIN, 0};
    std::array<char, 512> line{};
    if (::poll(&ready, 1, 5000) == 1) {
      const ssize_t got = ::read(daemon_->output_fd(), line.data(), line.size() - 1);
      if (got > 0) address_.assign(line.data(), static_cast<std::size_t>(got));
    }
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
  }

  const std::string& address() const { return address_; }

 private:
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

// The limits of real-time processor time without a wait of process `pid`,
// "soft/hard" in microseconds, as /proc shows them.
std::string real_time_spin_limits(unsigned pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max realtime timeout", 0) != 0) continue;
    // The limit's name has spaces of its own, so it is cut off before the rest is split into
    // words: "200000 200000 us" gives "200000/200000", and the unit is left unread.
    std::istringstream words(line.substr(std::strlen("Max realtime timeout")));
    std::string soft;
    std::string hard;
    words >> soft >> hard;
    return soft + "/" + hard;
  }
  // Also the result when the process has no limits file, as for pid 0; it matches no row's
  // request, so the test fails visibly.
  return "?";
}

// What rtkit says of itself, whether it refuses real time, and whether it
// answers at all.
struct RtkitAnswers {
  dbus_int32_t max_priority = 20;
  dbus_int64_t max_spin_us = 200000;
  bool refuses_real_time = false;
  bool hangs = false;
};

// rtkit on a bus: answers its two bounds, and records each request as
// "METHOD THREAD VALUE SPIN_LIMITS" with the caller's limits as it asked.
class FakeRtkit {
 public:
  FakeRtkit(const std::string& address, RtkitAnswers answers) : answers_(answers) {
    // A private connection, because the destructor closes it, which libdbus allows only for
    // connections that are not shared.
    connection_ = dbus_connection_open_private(address.c_str(), nullptr);
    // The order matters: a connection must register with the bus before it can ask for a name.
    // Without queueing, a name already taken is a plain failure here and not a wait for its owner
    // to leave.
    owned_ = connection_ != nullptr && dbus_bus_register(connection_, nullptr) &&
             dbus_bus_request_name(connection_, rtkit_name, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) ==
                 DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    // Started in the constructor's body, when mutex_ and requests_, declared after serving_,
    // already exist. From here until the join only the serving thread uses the connection.
    if (owned_) serving_ = std::thread([this] { serve(); });
  }
  ~FakeRtkit() {
    // The thread must have ended before the connection is closed under it; serve looks at stop_
    // after each wait of at most 10 ms.
    stop_ = true;
    if (serving_.joinable()) serving_.join();
    if (connection_ != nullptr) {
      dbus_connection_close(connection_);
      dbus_connection_unref(connection_);
    }
  }
  FakeRtkit(const FakeRtkit&) = delete;
  FakeRtkit& operator=(const FakeRtkit&) = delete;

  bool owns_the_name() const { return owned_; }
  std::vector<std::string> requests() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_ && dbus_connection_read_write(connection_, 10)) {
      // One read may bring in several messages, so the queue is emptied before the next wait. A
      // popped message belongs to this loop, which releases it.
      while (DBusMessage* call = dbus_connection_pop_message(connection_)) {
        answer(call);
        dbus_message_unref(call);
      }
    }
  }

  void answer(DBusMessage* call) {
    // A hanging fake still owns the name and reads its messages, so the caller's request is
    // delivered and then waits for a reply that never comes. Nothing is recorded either, which is
    // why the RtkitHangs row expects no requests.
    if (answers_.hangs || dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL) return;
    DBusMessage* reply = nullptr;
    if (dbus_message_is_method_call(call, DBUS_INTERFACE_PROPERTIES, "Get")) {
      reply = property(call);
    } else if (dbus_message_is_method_call(call, rtkit_name, "MakeThreadRealtime") ||
               dbus_message_is_method_call(call, rtkit_name, "MakeThreadHighPriority")) {
      const bool real_time = std::strcmp(dbus_message_get_member(call), "MakeThreadRealtime") == 0;
      dbus_uint64_t thread = 0;
      dbus_uint32_t priority = 0;
      dbus_int32_t niceness = 0;
      // The two methods differ in their second argument, an unsigned priority or a signed
      // niceness, so the type and the place to store it are chosen together. An argument of
      // another type is not stored, and the 0 left in its place shows up in the record.
      dbus_message_get_args(
          call, nullptr, DBUS_TYPE_UINT64, &thread, real_time ? DBUS_TYPE_UINT32 : DBUS_TYPE_INT32,
          real_time ? static_cast<void*>(&priority) : &niceness, DBUS_TYPE_INVALID);
      // Recorded before the reply goes out, so that a caller that has its answer finds its request
      // already in the list, and so that the limits are read while it still waits. Refused
      // requests are recorded too.
      record(std::string(dbus_message_get_member(call)) + " " + std::to_string(thread) + " " +
             (real_time ? std::to_string(priority) : std::to_string(niceness)) + " " +
             real_time_spin_limits(caller_pid(call)));
      reply = real_time && answers_.refuses_real_time
                  ? dbus_message_new_error(call, DBUS_ERROR_ACCESS_DENIED, "refused")
                  : dbus_message_new_method_return(call);
    }
    if (reply == nullptr) return;
    dbus_connection_send(connection_, reply, nullptr);
    dbus_message_unref(reply);
  }

  DBusMessage* property(DBusMessage* call) {
    // Both strings point into the message and are valid only as long as `call` is; they are not
    // freed here.
    const char* interface = nullptr;
    const char* name = nullptr;
    dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                          DBUS_TYPE_INVALID);
    const bool priority = std::strcmp(name, "MaxRealtimePriority") == 0;
    if (std::strcmp(interface, rtkit_name) != 0 ||
        (!priority && std::strcmp(name, "RTTimeUSecMax") != 0)) {
      return dbus_message_new_error(call, DBUS_ERROR_UNKNOWN_PROPERTY, name);
    }
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter iterator;
    DBusMessageIter variant;
    dbus_message_iter_init_append(reply, &iterator);
    // rtkit's own types.
    dbus_message_iter_open_container(&iterator, DBUS_TYPE_VARIANT, priority ? "i" : "x", &variant);
    if (priority) {
      // libdbus copies the value from the address given, so the field's width must match the type
      // named: 32 bits for the priority, 64 for the time.
      dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &answers_.max_priority);
    } else {
      dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &answers_.max_spin_us);
    }
    dbus_message_iter_close_container(&iterator, &variant);
    return reply;
  }

  // As rtkit finds the caller: from the bus.
  unsigned caller_pid(DBusMessage* call) {
    const char* sender = dbus_message_get_sender(call);
    DBusMessage* ask = dbus_message_new_method_call(
        DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetConnectionUnixProcessID");
    dbus_message_append_args(ask, DBUS_TYPE_STRING, &sender, DBUS_TYPE_INVALID);
    // Blocks the serving thread for up to 2 seconds; other messages that arrive meanwhile stay
    // queued for serve. The asking thread is in this same process, so the pid that comes back is
    // the test's own.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, ask, 2000, nullptr);
    dbus_message_unref(ask);
    // Stays 0 when the bus does not answer, and the limits then read as "?".
    dbus_uint32_t pid = 0;
    if (reply != nullptr) {
      dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID);
      dbus_message_unref(reply);
    }
    return pid;
  }

  void record(std::string request) {
    const std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(request));
  }

  RtkitAnswers answers_;
  DBusConnection* connection_ = nullptr;
  bool owned_ = false;
  std::atomic<bool> stop_ = false;
  std::thread serving_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// What the system bus is, as the code under test finds it.
enum class Bus { rtkit, no_rtkit, none, hung };

// One case: the surroundings, the two arguments handed to raise_to_feed_a_device, and the outcome.
// Privilege and limit are passed in, so a row can claim either whatever the test process really
// has.
struct Row {
  const char* name;
  Bus bus;
  RtkitAnswers rtkit;
  bool privileged;
  rlim_t rtprio_limit;
  Raised raised;
  // What rtkit is asked, with TID for the thread's id.
  std::vector<std::string> requests;
};

// GoogleTest finds this by its name and signature; without it a failing row would be shown as raw
// bytes.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

// How a thread that asked to be raised stands afterwards.
struct Asker {
  pid_t thread = 0;
  Raised raised{};
  std::chrono::steady_clock::duration took{};
  // No policy has the value -1, so a failed query cannot pass for SCHED_OTHER, which is 0.
  int policy = -1;
  int priority = -1;
  int niceness_before = 0;
  int niceness = 0;
};

// Raises a fresh thread, so that the test's own thread keeps its scheduling and the raised one is
// gone afterwards. The join comes before the return, since the thread writes into the local
// `asker`.
Asker ask(const Row& row) {
  Asker asker;
  std::thread([&] {
    asker.thread = ::gettid();
    // Linux keeps niceness for each thread, and PRIO_PROCESS with a kernel thread id reads that
    // thread's. The value from before is kept because the tests may themselves run at another
    // niceness than 0.
    asker.niceness_before = ::getpriority(PRIO_PROCESS, static_cast<id_t>(asker.thread));
    const auto start = std::chrono::steady_clock::now();
    asker.raised = platform::raise_to_feed_a_device(row.privileged, row.rtprio_limit);
    asker.took = std::chrono::steady_clock::now() - start;
    sched_param parameters{};
    ::pthread_getschedparam(::pthread_self(), &asker.policy, &parameters);
    asker.priority = parameters.sched_priority;
    asker.niceness = ::getpriority(PRIO_PROCESS, static_cast<id_t>(asker.thread));
  }).join();
  return asker;
}

class RealTimeFromRtkit : public testing::TestWithParam<Row> {
 protected:
  // The limit belongs to the whole process, not to the asking thread, so a lowered one would carry
  // over: GrantsLess brings it to 50000, while the row after it expects 200000.
  void SetUp() override { ::getrlimit(RLIMIT_RTTIME, &spin_limit_); }
  // As root, put back the process's limit that rtkit's bound lowered.
  void TearDown() override { ::setrlimit(RLIMIT_RTTIME, &spin_limit_); }

 private:
  rlimit spin_limit_{};
};

TEST_P(RealTimeFromRtkit, TakesWhatIsGrantedSilentlyAndInTime) {
  const Row& row = GetParam();
  // The order of these declarations is also the order of teardown reversed: the fake leaves the
  // bus first, then the bus goes, and the directory that holds its socket goes last.
  ScopedTempDir dir;
  ScopedEnvironment environment;
  std::unique_ptr<PrivateBus> bus;
  std::unique_ptr<FakeRtkit> fake;
  int listening = -1;
  if (row.bus == Bus::rtkit || row.bus == Bus::no_rtkit) {
    bus = std::make_unique<PrivateBus>(dir.path());
    ASSERT_FALSE(bus->address().empty()) << "no private dbus-daemon";
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", bus->address());
    if (row.bus == Bus::rtkit) {
      fake = std::make_unique<FakeRtkit>(bus->address(), row.rtkit);
      // Without the name this row would quietly test the case of a bus without rtkit.
      ASSERT_TRUE(fake->owns_the_name());
    }
  } else if (row.bus == Bus::none) {
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.path() + "/no_bus");
  } else {
    // A bus that takes connections and never answers them.
    const std::string path = dir.path() + "/hung_bus";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The extra byte is the terminating zero; path and zero together must fit sun_path, 108 bytes
    // on Linux.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Nothing ever accepts: the kernel completes a connection into the backlog by itself, so the
    // client gets through and then waits for an answer to its first bytes.
    ASSERT_EQ(::listen(listening, 8), 0);
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + path);
  }

  testing::internal::CaptureStderr();
  const Asker asker = ask(row);
  const std::string said = testing::internal::GetCapturedStderr();
  if (listening >= 0) ::close(listening);

  EXPECT_EQ(asker.raised, row.raised);
  EXPECT_EQ(said, "");
  // The budget is 100 ms; libdbus's own default wait is 25 s.
  EXPECT_LT(asker.took, 1s);
  std::vector<std::string> expected;
  for (std::string request : row.requests) {
    // The thread's id is known only after the run. Each expected request must contain TID, as
    // replace throws when find has found nothing.
    request.replace(request.find("TID"), 3, std::to_string(asker.thread));
    expected.push_back(request);
  }
  EXPECT_EQ(fake ? fake->requests() : std::vector<std::string>{}, expected);
  // As root the system grants what is taken directly; what rtkit grants the
  // fake does not do.
  if (row.raised == Raised::real_time) {
    EXPECT_EQ(asker.policy, SCHED_FIFO);
    // The limit caps the priority only without privilege: LimitAllows, with a limit of 3, gets 3,
    // while Privileged gets 5 despite its limit of 0.
    EXPECT_EQ(asker.priority, row.privileged ? 5 : std::min<rlim_t>(row.rtprio_limit, 5));
  } else {
    EXPECT_EQ(asker.policy, SCHED_OTHER);
  }
  // Only a thread that lowered its own niceness reads back -11; niceness_by_rtkit leaves the old
  // value, since the fake merely says yes.
  EXPECT_EQ(asker.niceness, row.raised == Raised::niceness ? -11 : asker.niceness_before);
}

// A limit of 0 lets an unprivileged thread take no real-time priority itself, which sends these
// rows to rtkit.
constexpr rlim_t no_rtprio = 0;
const RtkitAnswers refuses{.refuses_real_time = true};
const RtkitAnswers hangs{.hangs = true};

// The expected requests show the smaller of 5 and rtkit's highest priority, so 5 with a bound of
// 20 and 3 with a bound of 3, and both spin limits already at rtkit's bound when it is asked. In
// the last two rows rtkit is present but must not be asked, as the thread can raise itself.
INSTANTIATE_TEST_SUITE_P(
    Rows, RealTimeFromRtkit,
    testing::Values(Row{"Grants",
                        Bus::rtkit,
                        {},
                        false,
                        no_rtprio,
                        Raised::real_time_by_rtkit,
                        {"MakeThreadRealtime TID 5 200000/200000"}},
                    Row{"GrantsLess",
                        Bus::rtkit,
                        {.max_priority = 3, .max_spin_us = 50000},
                        false,
                        no_rtprio,
                        Raised::real_time_by_rtkit,
                        {"MakeThreadRealtime TID 3 50000/50000"}},
                    Row{"RefusesRealTime",
                        Bus::rtkit,
                        refuses,
                        false,
                        no_rtprio,
                        Raised::niceness_by_rtkit,
                        {"MakeThreadRealtime TID 5 200000/200000",
                         "MakeThreadHighPriority TID -11 200000/200000"}},
                    Row{"RtkitHangs", Bus::rtkit, hangs, false, no_rtprio, Raised::niceness, {}},
                    Row{"NoRtkit", Bus::no_rtkit, {}, false, no_rtprio, Raised::niceness, {}},
                    Row{"NoBus", Bus::none, {}, false, no_rtprio, Raised::niceness, {}},
                    Row{"HungBus", Bus::hung, {}, false, no_rtprio, Raised::niceness, {}},
                    Row{"LimitAllows", Bus::rtkit, {}, false, 3, Raised::real_time, {}},
                    Row{"Privileged", Bus::rtkit, {}, true, no_rtprio, Raised::real_time, {}}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace breltomi::tests
