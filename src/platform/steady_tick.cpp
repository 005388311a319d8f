/*
 * Calls a handler at moments laid out on the sound clock, from a thread of its own or, where that
 * thread cannot be started, from inside the caller's wait_until(). start() opens a session under
 * the mutex, the loop sleeps until each tick is due, and the handler then runs with the mutex
 * released. Its return value says how many ticks to move on. The session number tells a tick
 * whether it was stopped or restarted meanwhile.
 */
#include "platform/steady_tick.h"

#include <thread>

namespace breltomi::platform {

using Clock = std::chrono::steady_clock;

namespace {

Clock::time_point steady(Nanoseconds at) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(at));
}

}  // namespace

// The thread is made at the first start, so that setting up the music costs
// nothing before the first prompt.
SteadyTick::SteadyTick() : clock_(own_clock_) {}

SteadyTick::SteadyTick(SoundClock& clock) : clock_(clock) {}

SteadyTick::~SteadyTick() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// A tick under way finishes with the handler it has already copied; the new one serves from the
// next tick.
void SteadyTick::set_handler(TickHandler* handler) {
  std::lock_guard lock(mutex_);
  handler_ = handler;
}

void SteadyTick::start() {
  {
    std::lock_guard lock(mutex_);
    ++session_;
    start_time_ = clock_.now();
    next_tick_ = 0;
    elapsed_ = 1;
    active_ = true;
    running_.store(true, std::memory_order_release);
  }
  const auto body = [this] {
    keep_time_ahead_of_others();
    run();
  };
  if (!thread_.joinable() && !on_caller_ && !thread_.start("breltomi tick", stack_bytes, body)) {
    // Stays set: later starts try no thread, and ticks come only while the caller is in
    // wait_until().
    on_caller_ = true;
  }
  wake_.notify_all();
}

void SteadyTick::stop() {
  if (on_caller_) {
    std::lock_guard lock(mutex_);
    ++session_;
    active_ = false;
    running_.store(false, std::memory_order_release);
    return;
  }
  if (!thread_.joinable()) return;  // never started
  if (thread_.is_current()) {
    // Waiting here for the thread to park would be the thread waiting for itself, so a flag is
    // left for run_due_tick() to find.
    stop_from_tick();
    return;
  }
  std::unique_lock lock(mutex_);
  ++session_;
  active_ = false;
  running_.store(false, std::memory_order_release);
  wake_.notify_all();
  wake_.wait(lock, [this] { return parked_ || quit_; });
}

void SteadyTick::stop_from_tick() {
  stop_requested_.store(true, std::memory_order_relaxed);
}

bool SteadyTick::running() const {
  return running_.load(std::memory_order_acquire);
}

// The steady time of a moment on the clock moves on when time is lost
// meanwhile: a sleep that ends finds out how far the clock has come.
template <typename Interrupted>
bool SteadyTick::sleep_until(std::unique_lock<std::mutex>& lock, Nanoseconds due,
                             Interrupted interrupted) {
  // With `due` at 100 ms and 20 ms lost during the sleep, the wait ends with the clock at 80, and
  // the loop sleeps on to steady time 120.
  while (clock_.now() < due) {
    if (wake_.wait_until(lock, steady(clock_.steady_time_of(due)), interrupted)) return true;
  }
  return false;
}

void SteadyTick::lose_lateness(Nanoseconds due) {
  const Nanoseconds slack = clock_.slack();
  const Nanoseconds late = clock_.now() - due;
  // Due at 100 ms, woken at 130, slack 10: 20 ms are lost and the clock then reads 110.
  if (slack != SoundClock::unbounded && late > slack) {
    clock_.lose_at_least(clock_.lost() + (late - slack));
  }
}

void SteadyTick::wait_until(Nanoseconds at) {
  if (on_caller_) {
    std::unique_lock lock(mutex_);
    while (active_) {
      const Nanoseconds due = start_time_ + tick_offset(next_tick_);
      if (due > at) break;
      sleep_until(lock, due, [] { return false; });
      if (active_) run_due_tick(lock, due);
    }
  }
  while (clock_.now() < at) std::this_thread::sleep_until(steady(clock_.steady_time_of(at)));
}

Nanoseconds SteadyTick::now() const {
  return clock_.now();
}

void SteadyTick::run_due_tick(std::unique_lock<std::mutex>& lock, Nanoseconds due) {
  const std::uint64_t session = session_;
  TickHandler* const handler = handler_;
  const std::int64_t elapsed = elapsed_;
  lose_lateness(due);
  lock.unlock();
  const std::int64_t next = handler != nullptr ? handler->on_tick(due, elapsed) : 1;
  lock.lock();
  // The handler ran unlocked, so a stop or restart may have come in between; its result must not
  // move the new session's count.
  if (session_ == session) {
    elapsed_ = next < 1 ? 1 : next;
    next_tick_ += elapsed_;
  }
  // The request is cleared even when the session has changed, so that it cannot end a later one.
  if (stop_requested_.exchange(false, std::memory_order_relaxed) && session_ == session) {
    active_ = false;
    running_.store(false, std::memory_order_release);
  }
}

void SteadyTick::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!active_) {
      parked_ = true;
      wake_.notify_all();
      wake_.wait(lock, [this] { return active_ || quit_; });
      parked_ = false;
      continue;
    }
    const std::uint64_t session = session_;
    const Nanoseconds due = start_time_ + tick_offset(next_tick_);
    const bool interrupted = sleep_until(
        lock, due, [this, session] { return quit_ || !active_ || session_ != session; });
    if (interrupted) continue;
    run_due_tick(lock, due);
  }
  parked_ = true;
  wake_.notify_all();
}

}  // namespace breltomi::platform
