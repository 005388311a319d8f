#include "platform/posix/pulse_pcm.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/posix/loaded_library.h"

namespace breltomi::platform {
namespace {

using Clock = AudioClock;

// clang-format off
#define BRELTOMI_PULSE_FUNCTIONS(X) \
  X(pa_mainloop_new) \
  X(pa_mainloop_free) \
  X(pa_mainloop_get_api) \
  X(pa_mainloop_prepare) \
  X(pa_mainloop_poll) \
  X(pa_mainloop_dispatch) \
  X(pa_mainloop_iterate) \
  X(pa_proplist_new) \
  X(pa_proplist_sets) \
  X(pa_proplist_free) \
  X(pa_context_new_with_proplist) \
  X(pa_context_connect) \
  X(pa_context_get_state) \
  X(pa_context_get_server_info) \
  X(pa_context_disconnect) \
  X(pa_context_unref) \
  X(pa_stream_new) \
  X(pa_stream_set_write_callback) \
  X(pa_stream_connect_playback) \
  X(pa_stream_get_state) \
  X(pa_stream_write) \
  X(pa_stream_cork) \
  X(pa_stream_flush) \
  X(pa_stream_get_timing_info) \
  X(pa_stream_update_timing_info) \
  X(pa_stream_disconnect) \
  X(pa_stream_unref) \
  X(pa_operation_cancel) \
  X(pa_operation_unref)
// clang-format on

// The client library reports trouble (a runtime directory it cannot use, a
// missing cookie) on stderr, which is the program's screen. Its log can be
// sent nowhere through its common library; where that is not found the
// reports stay.
void quiet_log(void* handle) {
  struct LogTarget;
  LogTarget* (*parse)(const char*) = nullptr;
  void (*set)(LogTarget*) = nullptr;
  void (*free)(LogTarget*) = nullptr;
  if (!find_function(handle, "pa_log_parse_target", parse) ||
      !find_function(handle, "pa_log_set_target", set) ||
      !find_function(handle, "pa_log_target_free", free)) {
    return;
  }
  if (LogTarget* nowhere = parse("null")) {
    set(nowhere);  // copied
    free(nowhere);
  }
}

// The client library's functions, looked up once. The library stays loaded
// for good: a stream's thread may be left behind inside it at the end.
struct PulseLibrary {
  BRELTOMI_PULSE_FUNCTIONS(BRELTOMI_FUNCTION_POINTER)

  static const PulseLibrary* load() {
    static const PulseLibrary* const once = []() -> const PulseLibrary* {
      static PulseLibrary loaded;
      const auto find = [](void* library, PulseLibrary& table) {
        bool all = true;
        BRELTOMI_PULSE_FUNCTIONS(BRELTOMI_FIND_FUNCTION)
        return all;
      };
      void* handle = load_library("libpulse.so.0", find, loaded);
      if (handle == nullptr) return nullptr;
      quiet_log(handle);
      return &loaded;
    }();
    return once;
  }
};

#undef BRELTOMI_PULSE_FUNCTIONS

// How old a report of a stream that is not playing may be and still count.
constexpr std::chrono::microseconds stopped_report_age{20000};

}  // namespace

// The client's event loop, its connection and the stream, all used from the
// one thread that opened them.
struct PulsePcm::Connection {
  explicit Connection(const PulseLibrary& library) : pa(library) {}

  ~Connection() {
    if (stream != nullptr) {
      pa.pa_stream_disconnect(stream);
      pa.pa_stream_unref(stream);
    }
    if (context != nullptr) {
      pa.pa_context_disconnect(context);
      pa.pa_context_unref(context);
    }
    if (loop != nullptr) pa.pa_mainloop_free(loop);
  }

  bool good() const {
    return PA_CONTEXT_IS_GOOD(pa.pa_context_get_state(context)) &&
           (stream == nullptr || PA_STREAM_IS_GOOD(pa.pa_stream_get_state(stream)));
  }

  // One pass of the loop, sleeping at most until `until`; false when the
  // connection failed.
  bool run_once(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
    const int timeout_us = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1'000'000));
    if (pa.pa_mainloop_prepare(loop, timeout_us) < 0 || pa.pa_mainloop_poll(loop) < 0 ||
        pa.pa_mainloop_dispatch(loop) < 0) {
      return false;
    }
    return good();
  }

  // Handles what is ready without sleeping: sends what was written.
  bool run_ready() {
    for (int pass = 0; pass < 16 && pa.pa_mainloop_iterate(loop, 0, nullptr) > 0; ++pass) {
    }
    return good();
  }

  // Runs the loop until `ready` holds; false on failure or at `until`.
  template <typename Ready>
  bool run_until(Ready ready, Clock::time_point until) {
    while (!ready()) {
      if (Clock::now() >= until || !run_once(until)) return false;
    }
    return true;
  }

  // Operations whose outcome shows in the stream's state.
  void forget(pa_operation* op) {
    if (op != nullptr) pa.pa_operation_unref(op);
  }

  // The stream's delay is interpolated from the last timing report; asking
  // for one now and then keeps it true without a message every period.
  void refresh_timing(Clock::time_point now) {
    note_progress(now);
    if (now - last_timing < timing_interval) return;
    ask_timing(now);
  }
  void ask_timing(Clock::time_point now) {
    if (now - last_asked < std::chrono::milliseconds(10)) return;
    forget(pa.pa_stream_update_timing_info(stream, nullptr, nullptr));
    last_timing = now;
    last_asked = now;
  }

  // A server asks for samples only when its queue runs short of the target,
  // which a stream written ahead never does: the position it plays from
  // shows that it is heard.
  void note_progress(Clock::time_point now) {
    const pa_timing_info* timing = pa.pa_stream_get_timing_info(stream);
    if (timing == nullptr || timing->read_index_corrupt != 0) return;
    if (timing->read_index != last_read_index) {
      last_read_index = timing->read_index;
      last_taken = now;
    }
  }

  static constexpr std::chrono::milliseconds timing_interval{500};

  const PulseLibrary& pa;
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  // When the server was last seen taking samples: it asked for some, or the
  // position it plays from moved on since the timing report before.
  Clock::time_point last_taken{};
  std::int64_t last_read_index = -1;
  Clock::time_point last_timing{};
  Clock::time_point last_asked{};
  // When the program last wrote, and when it last uncorked the stream (on
  // the clock of the timing reports).
  Clock::time_point last_write{};
  timeval uncorked{};
  Clock::time_point uncorked_at{};
  // Frames given since then.
  std::int64_t given = 0;
};

std::unique_ptr<PulsePcm> PulsePcm::open(const PulsePcmConfig& config) {
  const PulseLibrary* library = PulseLibrary::load();
  if (library == nullptr) return nullptr;
  const PulseLibrary& pa = *library;
  auto c = std::make_unique<Connection>(pa);
  const Clock::time_point until = Clock::now() + config.connect_timeout;
  c->loop = pa.pa_mainloop_new();
  if (c->loop == nullptr) return nullptr;
  // Without shared memory: the stream is a few kilobytes a period, which the
  // socket carries as cheaply, and the server then does not send a message
  // back for every block it has played, a wake-up each.
  pa_proplist* properties = pa.pa_proplist_new();
  if (properties == nullptr) return nullptr;
  pa.pa_proplist_sets(properties, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
  c->context =
      pa.pa_context_new_with_proplist(pa.pa_mainloop_get_api(c->loop), "breltomi", properties);
  pa.pa_proplist_free(properties);
  if (c->context == nullptr ||
      pa.pa_context_connect(c->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      !c->run_until([&] { return pa.pa_context_get_state(c->context) == PA_CONTEXT_READY; },
                    until)) {
    return nullptr;
  }

  // Which server this is, for the cushion.
  PulsePcmConfig used = config;
  struct ServerKind {
    bool known = false;
    bool pipewire = false;
  } kind;
  pa_operation* asked = pa.pa_context_get_server_info(
      c->context,
      [](pa_context*, const pa_server_info* info, void* user) {
        auto* k = static_cast<ServerKind*>(user);
        k->known = true;
        k->pipewire = info != nullptr && info->server_name != nullptr &&
                      std::strstr(info->server_name, "PipeWire") != nullptr;
      },
      &kind);
  if (asked == nullptr) return nullptr;
  const bool answered = c->run_until([&] { return kind.known; }, until);
  // Unanswered, it still points at `kind`: it is cancelled before that goes.
  if (!answered) pa.pa_operation_cancel(asked);
  pa.pa_operation_unref(asked);
  if (!answered) return nullptr;
  if (kind.pipewire) {
    used.cushion_frames = config.pipewire_cushion_frames;
    used.sink_latency_frames = config.pipewire_sink_latency_frames;
  }

  const pa_sample_spec spec{PA_SAMPLE_S16NE, config.rate, 1};
  c->stream = pa.pa_stream_new(c->context, "tone", &spec, nullptr);
  if (c->stream == nullptr) return nullptr;
  pa.pa_stream_set_write_callback(
      c->stream,
      [](pa_stream*, std::size_t, void* user) {
        static_cast<Connection*>(user)->last_taken = Clock::now();
      },
      c.get());
  // With a request's worth prebuffered, a stream that runs dry waits for the
  // next write and goes on from there, and nothing written is dropped (with
  // none, the server plays silence and moves its read position past what was
  // written, and drops what then comes for the moments it has passed). The
  // sink's own latency is what the target leaves over two requests; a sink
  // left with next to none wakes so often that it falls behind.
  constexpr std::uint32_t frame_bytes = 2;
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = (2 * used.request_frames + used.sink_latency_frames) * frame_bytes;
  attributes.prebuf = used.request_frames * frame_bytes;
  attributes.minreq = used.request_frames * frame_bytes;
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING);
  if (pa.pa_stream_connect_playback(c->stream, nullptr, &attributes, flags, nullptr, nullptr) < 0 ||
      !c->run_until([&] { return pa.pa_stream_get_state(c->stream) == PA_STREAM_READY; }, until)) {
    return nullptr;
  }
  return std::unique_ptr<PulsePcm>(new PulsePcm(used, std::move(c)));
}

PulsePcm::PulsePcm(const PulsePcmConfig& config, std::unique_ptr<Connection> connection)
    : config_(config), connection_(std::move(connection)) {}

PulsePcm::~PulsePcm() = default;

PcmStream::TimePoint PulsePcm::wait(TimePoint deadline, const ToneChanges& changes,
                                    std::uint32_t noticed) {
  changes.sleep_until(noticed, deadline);
  return Clock::now();
}

bool PulsePcm::write(std::size_t back, const std::int16_t* frames, std::size_t count,
                     std::chrono::milliseconds stall) {
  Connection& c = *connection_;
  const TimePoint now = Clock::now();
  if (paused_) {
    c.forget(c.pa.pa_stream_cork(c.stream, 0, nullptr, nullptr));
    c.last_timing = {};
    ::gettimeofday(&c.uncorked, nullptr);
    c.uncorked_at = now;
    c.given = 0;
    paused_ = false;
  }
  // A server is judged only on what it was given while the program ran: one
  // that ran dry while the program was stopped gets a fresh start.
  if (now - c.last_write > Connection::timing_interval) c.last_taken = now;
  c.last_write = now;
  // What the server sent since the last write: its requests, its timing
  // reports, or the end of the connection.
  if (!c.run_ready()) return false;
  c.refresh_timing(now);
  if (now - c.last_taken > stall) return false;
  c.given += static_cast<std::int64_t>(count) - static_cast<std::int64_t>(back);
  // Frames the server has already played are not played again: it drops
  // what lands behind the point it plays from.
  const auto offset = -static_cast<std::int64_t>(back * sizeof(std::int16_t));
  if (count > 0 && c.pa.pa_stream_write(c.stream, frames, count * sizeof(std::int16_t), nullptr,
                                        offset, PA_SEEK_RELATIVE) < 0) {
    return false;
  }
  return c.run_ready();
}

// Where the server reads the stream from and how far behind its sink plays,
// from its latest timing report carried on to now at the stream's rate; the
// frames written past that position. The report's own figures carried on
// agree with a recording of the sink within a few milliseconds, where the
// client library's estimate (pa_stream_get_latency) runs high by what writes
// that seek back take back.
std::optional<PulsePcm::Position> PulsePcm::position() {
  Connection& c = *connection_;
  const pa_timing_info* timing = c.pa.pa_stream_get_timing_info(c.stream);
  if (timing == nullptr || timing->write_index_corrupt != 0 || timing->read_index_corrupt != 0) {
    return std::nullopt;
  }
  // A report from before the stream was last uncorked says nothing of where
  // the server reads now.
  if (timercmp(&timing->timestamp, &c.uncorked, <)) return std::nullopt;
  timeval now{};
  ::gettimeofday(&now, nullptr);
  const std::int64_t since_us =
      std::max<std::int64_t>((now.tv_sec - timing->timestamp.tv_sec) * 1'000'000 +
                                 (now.tv_usec - timing->timestamp.tv_usec),
                             0);
  // A server that had not started, or had run dry, may have gone on since:
  // only a recent report says so.
  if (timing->playing == 0 && since_us > stopped_report_age.count()) {
    c.ask_timing(Clock::now());
    return std::nullopt;
  }
  const std::int64_t rate_hz = rate();
  const std::int64_t read =
      timing->read_index / 2 + (timing->playing != 0 ? since_us * rate_hz / 1'000'000 : 0);
  const auto beyond_us = static_cast<std::int64_t>(timing->sink_usec + timing->transport_usec);
  return Position{std::max<std::int64_t>(timing->write_index / 2 - read, 0),
                  beyond_us * rate_hz / 1'000'000};
}

std::int64_t PulsePcm::queued() {
  const std::optional<Position> p = position();
  return p ? p->queued : -1;
}

// Before the first report since the stream was uncorked, as if the server
// had read on at the stream's rate from then.
std::size_t PulsePcm::rewritable() {
  const std::optional<Position> p = position();
  std::int64_t queued = 0;
  if (p) {
    queued = p->queued;
  } else {
    const Connection& c = *connection_;
    const auto since =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.uncorked_at);
    queued = c.given - since.count() * static_cast<std::int64_t>(rate()) / 1'000'000;
  }
  const std::int64_t in_flight = rate() / 500;
  return static_cast<std::size_t>(std::max<std::int64_t>(queued - in_flight, 0));
}

std::int64_t PulsePcm::delay() {
  const std::optional<Position> p = position();
  return p ? p->queued + p->beyond : -1;
}

bool PulsePcm::pause() {
  Connection& c = *connection_;
  if (paused_) return true;
  c.forget(c.pa.pa_stream_cork(c.stream, 1, nullptr, nullptr));
  c.forget(c.pa.pa_stream_flush(c.stream, nullptr, nullptr));
  paused_ = true;
  return c.run_ready();
}

}  // namespace breltomi::platform
