// A million bad lines on a redirected standard input, the output into
// /dev/null: wall time and peak memory of the whole run, against the smallest
// C++ program that gives the same answers to the same lines, in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

struct Figures {
  double seconds = -1;
  long peak_kib = 0;
};

// Runs `path` with standard input from `input` and output into /dev/null.
Figures run(const char* path, const std::string& input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(path), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Figures figures;
  if (posix_spawn(&pid, path, &actions, nullptr, argv, environ) != 0) return figures;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.peak_kib = usage.ru_maxrss;
  return figures;
}

void million_bad_lines(benchmark::State& state) {
  char name[] = "/tmp/breltomi-bad-lines-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return state.SkipWithError("no scratch file");
  std::string text;
  text.reserve(2'000'000);
  for (int i = 0; i < 1'000'000; ++i) text += "x\n";
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    close(fd);
    return state.SkipWithError("could not write the lines");
  }
  close(fd);
  for (auto _ : state) {
    const Figures program = run(BRELTOMI_EXE, name);
    const Figures baseline = run(DIALOGUE_BASELINE_EXE, name);
    if (program.seconds < 0 || baseline.seconds < 0) {
      state.SkipWithError("could not start the programs");
      break;
    }
    state.SetIterationTime(program.seconds);
    state.counters["seconds"] = program.seconds;
    state.counters["peak_mib"] = static_cast<double>(program.peak_kib) / 1024.0;
    state.counters["baseline_seconds"] = baseline.seconds;
    state.counters["baseline_peak_mib"] = static_cast<double>(baseline.peak_kib) / 1024.0;
    state.counters["seconds_over_baseline"] = program.seconds / baseline.seconds;
    state.counters["peak_over_baseline"] =
        static_cast<double>(program.peak_kib) / static_cast<double>(baseline.peak_kib);
  }
  std::remove(name);
}
BENCHMARK(million_bad_lines)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
