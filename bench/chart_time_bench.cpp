// When the chart comes, alone and under load: whole redirected runs without a
// sound device, each timed from its first prompt to its chart on its standard
// output (a pipe the bench reads). One run on its own gives the quiet time;
// then BRELTOMI_BENCH_LOADED runs (25 unless set) start at once on the first
// two processors, beside BRELTOMI_BENCH_BUSY busy loops there (2 unless set),
// which keep a waking thread off the processor for a millisecond or more now
// and then. Every loaded run should show its chart within a few milliseconds
// of the quiet one: the tunes keep their time, and a late wake-up of the
// program does not make it wait for a later note.
// BRELTOMI_BENCH_PROGRAM names another build of the program to time instead.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* dialogue = "2\n1\n0\n1\n3\n1\n0\n1\n4\nk";

void pin_to(int first, int last) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// A process that keeps processor `cpu` busy until it is killed.
pid_t busy_loop(int cpu) {
  const pid_t pid = fork();
  if (pid == 0) {
    pin_to(cpu, cpu);
    for (;;) {
      // A barrier the compiler cannot see through, so the loop stays.
      asm volatile("" ::: "memory");
    }
  }
  return pid;
}

struct Run {
  pid_t pid = -1;
  int output = -1;  // the read end of its standard output
  std::string seen;
  Clock::time_point prompt{};
  Clock::time_point chart{};
};

// Starts the program in `directory` with the dialogue on its standard input
// and its output into a pipe, on processors 0 and 1 when `pinned`.
Run start(const std::string& directory, const std::string& input, bool pinned) {
  Run run;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return run;
  run.pid = fork();
  if (run.pid == 0) {
    if (pinned) pin_to(0, 1);
    const int in = open(input.c_str(), O_RDONLY);
    if (in < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(pipe_ends[1], 1);
    close(pipe_ends[0]);
    const char* other = std::getenv("BRELTOMI_BENCH_PROGRAM");
    const char* program = other != nullptr ? other : BRELTOMI_EXE;
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[1]);
  run.output = pipe_ends[0];
  return run;
}

// Reads every run's output to its end, noting when the first prompt and the
// chart's last line arrived, and waits for each; false when one failed.
bool finish(std::vector<Run>& runs) {
  std::vector<pollfd> outputs;
  for (const Run& run : runs) outputs.push_back({run.output, POLLIN, 0});
  for (std::size_t open_outputs = runs.size(); open_outputs > 0;) {
    if (poll(outputs.data(), outputs.size(), -1) < 0) return false;
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (outputs[i].fd < 0 || outputs[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(outputs[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(outputs[i].fd);
        outputs[i].fd = -1;
        --open_outputs;
        continue;
      }
      Run& run = runs[i];
      run.seen.append(buffer, static_cast<std::size_t>(n));
      if (run.prompt == Clock::time_point{} && run.seen.find(" 1,1? ") != std::string::npos) {
        run.prompt = now;
      }
      if (run.chart == Clock::time_point{} &&
          run.seen.find("PRESS A KEY TO CONTINUE") != std::string::npos) {
        run.chart = now;
      }
    }
  }
  bool all_good = true;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    int status = 0;
    waitpid(runs[i].pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || runs[i].chart == Clock::time_point{}) {
      std::fprintf(stderr, "run %zu: %s %d\n", i, WIFEXITED(status) ? "exit" : "signal",
                   WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
      all_good = false;
    }
  }
  return all_good;
}

// From the first prompt to the chart, in seconds.
double chart_time(const Run& run) {
  return std::chrono::duration<double>(run.chart - run.prompt).count();
}

void chart_time_under_load(benchmark::State& state) {
  const char* loaded_setting = std::getenv("BRELTOMI_BENCH_LOADED");
  const int loaded = loaded_setting != nullptr ? std::atoi(loaded_setting) : 25;
  const char* busy_setting = std::getenv("BRELTOMI_BENCH_BUSY");
  const int busy_loops = busy_setting != nullptr ? std::atoi(busy_setting) : 2;
  const std::filesystem::path top =
      std::filesystem::temp_directory_path() / ("chart_time_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(top);
  const std::string input = (top / "keys").string();
  std::ofstream(input) << dialogue;
  // No sound: no server, and an ALSA device that does not exist.
  const std::string no_card = (top / "no_card.conf").string();
  std::ofstream(no_card) << "pcm.!default {\n  type hw\n  card 97\n}\n";
  setenv("ALSA_CONFIG_PATH", no_card.c_str(), 1);
  setenv("PULSE_SERVER", (top / "no_server").c_str(), 1);
  const auto directory = [&](int i) {
    const std::filesystem::path d = top / std::to_string(i);
    std::filesystem::create_directories(d);
    return d.string();
  };

  for (auto _ : state) {
    std::vector<Run> quiet{start(directory(0), input, false)};
    const bool quiet_good = finish(quiet);
    std::vector<pid_t> loops;
    for (int i = 0; i < busy_loops; ++i) loops.push_back(busy_loop(i % 2));
    std::vector<Run> runs;
    for (int i = 1; i <= loaded; ++i) runs.push_back(start(directory(i), input, true));
    const bool loaded_good = finish(runs);
    for (const pid_t loop : loops) {
      kill(loop, SIGKILL);
      waitpid(loop, nullptr, 0);
    }
    if (!quiet_good || !loaded_good) {
      state.SkipWithError("a run did not show its chart and end with status 0");
      break;
    }
    std::vector<double> busy;
    for (const Run& run : runs) busy.push_back(chart_time(run));
    std::sort(busy.begin(), busy.end());
    const double alone = chart_time(quiet[0]);
    state.SetIterationTime(alone);
    state.counters["quiet_s"] = alone;
    state.counters["loaded_runs"] = loaded;
    state.counters["busy_loops"] = busy_loops;
    state.counters["loaded_first_s"] = busy.front();
    state.counters["loaded_median_s"] = busy[busy.size() / 2];
    state.counters["loaded_last_s"] = busy.back();
    state.counters["worst_over_quiet_ms"] = (busy.back() - alone) * 1000.0;
  }
  std::filesystem::remove_all(top);
}
BENCHMARK(chart_time_under_load)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
