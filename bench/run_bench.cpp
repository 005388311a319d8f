// The whole program at a terminal: processor time over wall time and wake-ups
// a second during the final key wait, and peak memory of a whole run against the smallest C++
// program that prints the first prompt and waits for a key.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Child {
  pid_t pid = -1;
  int master = -1;
  std::string seen;

  explicit Child(const char* path) {
    winsize size{25, 80, 0, 0};
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      execl(path, path, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // Reads output until `text` has appeared; false after 60 s.
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (seen.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  void type(const std::string& keys) const {
    if (write(master, keys.data(), keys.size()) < 0) std::perror("write");
  }
  // Processor time used so far, user and system, from /proc.
  double cpu_seconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  // Times its threads have been put on a processor so far, all together (each
  // wake-up is one), from the scheduler's own accounting.
  std::int64_t wake_ups() const {
    std::int64_t total = 0;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream schedstat(task.path() / "schedstat");
      std::int64_t on_cpu = 0, waiting = 0, slices = 0;
      if (schedstat >> on_cpu >> waiting >> slices) total += slices;
    }
    return total;
  }
  // Waits for the end; the peak resident size in KiB.
  long finish() {
    for (int i = 0; i < 100; ++i) {
      char buffer[4096];
      if (read(master, buffer, sizeof buffer) <= 0) break;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    close(master);
    return usage.ru_maxrss;
  }
};

void key_wait_cpu(benchmark::State& state) {
  for (auto _ : state) {
    Child child(BRELTOMI_EXE);
    if (!child.wait_for(" 1,1? ")) return state.SkipWithError("no first prompt");
    child.type("2\r1\r0\r1\r3\r1\r0\r1\r4\r");
    if (!child.wait_for("PRESS A KEY TO CONTINUE")) return state.SkipWithError("no key wait");
    std::this_thread::sleep_for(2s);  // let the last tune's notes end
    const double cpu_before = child.cpu_seconds();
    const std::int64_t wake_ups_before = child.wake_ups();
    const auto wall_before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    const double cpu = child.cpu_seconds() - cpu_before;
    const auto wake_ups = static_cast<double>(child.wake_ups() - wake_ups_before);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    child.type("k");
    const long peak_kib = child.finish();

    Child baseline(BASELINE_EXE);
    baseline.wait_for(" 1,1? ");
    baseline.type("k\n");
    const long baseline_kib = baseline.finish();

    state.SetIterationTime(wall);
    state.counters["key_wait_cpu_over_wall"] = cpu / wall;
    state.counters["key_wait_wake_ups_per_s"] = wake_ups / wall;
    state.counters["peak_kib"] = static_cast<double>(peak_kib);
    state.counters["baseline_peak_kib"] = static_cast<double>(baseline_kib);
    state.counters["peak_over_baseline"] =
        static_cast<double>(peak_kib) / static_cast<double>(baseline_kib);
  }
}
BENCHMARK(key_wait_cpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
