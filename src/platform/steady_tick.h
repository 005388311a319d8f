#pragma once
// The music tick on its own thread, timed by the sound clock (sound_clock.h):
// the steady clock less the time the sound has lost. Each tick is due at the
// start time plus tick_offset(n) on that clock; the thread sleeps until then
// and parks without using the processor while the tick is stopped. A tick
// that comes later than the clock's slack counts the excess as lost, rather
// than running the ticks that came due meanwhile at once. Where no thread can
// be made, the ticks due run on the program's thread while it waits for the
// queue: the foreground tunes keep their time, silently.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/sound_clock.h"
#include "platform/thread.h"
#include "platform/tick_source.h"

namespace breltomi::platform {

class SteadyTick final : public TickSource {
 public:
  // On a clock of its own, which loses no time, or on the one the tone
  // generator keeps.
  SteadyTick();
  explicit SteadyTick(SoundClock& clock);
  ~SteadyTick() override;
  SteadyTick(const SteadyTick&) = delete;
  SteadyTick& operator=(const SteadyTick&) = delete;

  void set_handler(TickHandler* handler) override;
  void start() override;
  void stop() override;
  void stop_from_tick() override;
  bool running() const override;
  void wait_until(Nanoseconds at) override;
  Nanoseconds now() const override;

  // The tick thread's stack; the handler needs little.
  static constexpr std::size_t stack_bytes = 256 * 1024;

 private:
  void run();
  // Calls the handler for the tick due at `due`, with `lock` held on entry
  // and on return (not during the call).
  void run_due_tick(std::unique_lock<std::mutex>& lock, Nanoseconds due);
  // Sleeps, with `lock` held on entry and on return, until the clock reaches
  // `due` or `interrupted` holds; whether it was interrupted.
  template <typename Interrupted>
  bool sleep_until(std::unique_lock<std::mutex>& lock, Nanoseconds due, Interrupted interrupted);
  // Counts what a tick due at `due` and run now is late by beyond the
  // clock's slack as lost.
  void lose_lateness(Nanoseconds due);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool active_ = false;
  bool parked_ = false;
  bool quit_ = false;
  // Each start() begins a new session; a stop asked for by the handler of an
  // earlier session must not stop a later one.
  std::uint64_t session_ = 0;
  SoundClock own_clock_;
  SoundClock& clock_;
  // When tick 0 was due, on the clock.
  Nanoseconds start_time_{0};
  std::int64_t next_tick_ = 0;
  // Ticks from the previous handler call to the next one.
  std::int64_t elapsed_ = 1;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> running_{false};
  TickHandler* handler_ = nullptr;
  Thread thread_;
  // No thread could be made: the program's waits run the ticks.
  bool on_caller_ = false;
};

}  // namespace breltomi::platform
