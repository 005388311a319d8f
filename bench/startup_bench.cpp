// Time from starting the program to its first prompt, against the smallest C
// program that prints the same prompt. Both run with standard input and
// output on pipes; the clock stops when " 1,1? " has arrived.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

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

std::map<std::string, double> mean_seconds;

void first_prompt(benchmark::State& state, const char* path, const char* name) {
  double total = 0;
  for (auto _ : state) {
    double t = time_to_prompt(path);
    if (t < 0) {
      state.SkipWithError("could not start the program");
      return;
    }
    state.SetIterationTime(t);
    total += t;
  }
  mean_seconds[name] = total / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(first_prompt, baseline, BASELINE_EXE, "baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(first_prompt, breltomi, BRELTOMI_EXE, "breltomi")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (mean_seconds.count("baseline") && mean_seconds.count("breltomi")) {
    std::printf("start-up to first prompt: %.3f ms against %.3f ms, ratio %.2f (goal <= 1.2)\n",
                mean_seconds["breltomi"] * 1e3, mean_seconds["baseline"] * 1e3,
                mean_seconds["breltomi"] / mean_seconds["baseline"]);
  }
}
