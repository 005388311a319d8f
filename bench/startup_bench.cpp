// Time from starting the program to its first prompt, against the smallest C
// program that prints the same prompt, as the ratio of the medians. Both run with standard input
// and output on pipes; the clock stops when " 1,1? " has arrived.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

double time_to_prompt(const char* path) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(path), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, path, &actions, nullptr, argv, environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  std::string seen;
  char buffer[256];
  while (seen.find(" 1,1? ") == std::string::npos) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(in[1]);  // the end of input ends either program
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double ratio = 0;

// The two programs started in turn, the order swapped each time, so that
// whatever else the machine does falls on both alike; the medians leave out
// the odd start that waited for the processor.
void first_prompt(benchmark::State& state) {
  std::vector<double> baseline, program;
  for (auto _ : state) {
    const bool baseline_first = baseline.size() % 2 == 0;
    const double a = time_to_prompt(baseline_first ? BASELINE_EXE : BRELTOMI_EXE);
    const double b = time_to_prompt(baseline_first ? BRELTOMI_EXE : BASELINE_EXE);
    if (a < 0 || b < 0) return state.SkipWithError("could not start the program");
    baseline.push_back(baseline_first ? a : b);
    program.push_back(baseline_first ? b : a);
    state.SetIterationTime(program.back());
  }
  const double baseline_median = median(baseline);
  const double program_median = median(program);
  ratio = program_median / baseline_median;
  state.counters["baseline_median_ms"] = baseline_median * 1e3;
  state.counters["breltomi_median_ms"] = program_median * 1e3;
  state.counters["ratio"] = ratio;
}
BENCHMARK(first_prompt)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (ratio > 0)
    std::printf("first prompt over the C program's, medians: %.2f (goal <= 1.2)\n", ratio);
}
