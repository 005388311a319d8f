// The numeric phases of a run (eigenvalues, eigenvectors, norms and digit
// patterns; the tunes and the console's waits excluded) with the program's
// software arithmetic, against the same phases built on the x87 unit's long
// double (bench/x87/), in one run. The output goes to a terminal that keeps
// nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/errors.h"
#include "core/run_state.h"
#include "numerics/eigenvalues.h"
#include "numerics/eigenvectors.h"
#include "numerics/norms.h"
#include "platform/clock.h"
#include "platform/posix/posix_file_system.h"
#include "platform/terminal.h"

// The x87 build of the same phases, in a namespace of its own.
namespace breltomi::numerics_x87 {
void compute_eigenvalues(console::Console& console, RunState& state);
void compute_eigenvectors(console::Console& console, RunState& state);
void compute_norms_and_inverse(console::Console& console, RunState& state);
}  // namespace breltomi::numerics_x87

namespace {

using breltomi::Matrix3;
using breltomi::RunState;

class NullTerminal final : public breltomi::platform::Terminal {
 public:
  bool input_is_console() const override { return false; }
  bool output_is_console() const override { return false; }
  std::optional<breltomi::platform::OutputFailure> write(std::string_view) override { return {}; }
  void write_error_line(std::string_view) override {}
  breltomi::platform::ReadResult read_byte(int) override { return {}; }
  bool wait_readable(int) override { return true; }
  breltomi::platform::ScreenSize size() const override { return {25, 80}; }
};

// A matrix that runs all 99 passes, one whose third column vanishes early,
// and one whose digits depend on the last bit of the power steps.
const std::map<std::string, Matrix3> matrices = {
    {"full", Matrix3{{1, 2, 3, 4, 5, 6, 7, 8, 10}}},
    {"tridiagonal", Matrix3{{2, 1, 0, 1, 3, 1, 0, 1, 4}}},
    {"mixed", Matrix3{{0.113, 614.5, 0.766, -6.17, 0.015428, 0.52, -348.77, 243.23, -9.5308}}},
};

using Phase = void (*)(breltomi::console::Console&, RunState&);

template <Phase Eigenvalues, Phase Eigenvectors, Phase Norms>
void phases(benchmark::State& state, const char* arithmetic, const char* matrix) {
  NullTerminal terminal;
  breltomi::platform::PosixFileSystem files;
  breltomi::console::Console console(terminal, files, breltomi::platform::system_clock());
  for (auto _ : state) {
    RunState s;
    s.input_matrix = matrices.at(matrix);
    try {
      Eigenvalues(console, s);
      Eigenvectors(console, s);
      Norms(console, s);
    } catch (const breltomi::console::RunEnd&) {
      state.SkipWithError("a phase ended the run");
      return;
    }
    benchmark::DoNotOptimize(s);
  }
  state.SetLabel(arithmetic);
}

void software(benchmark::State& state, const char* matrix) {
  phases<breltomi::numerics::compute_eigenvalues, breltomi::numerics::compute_eigenvectors,
         breltomi::numerics::compute_norms_and_inverse>(state, "software", matrix);
}

void x87(benchmark::State& state, const char* matrix) {
  phases<breltomi::numerics_x87::compute_eigenvalues, breltomi::numerics_x87::compute_eigenvectors,
         breltomi::numerics_x87::compute_norms_and_inverse>(state, "x87", matrix);
}

BENCHMARK_CAPTURE(x87, full, "full")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(software, full, "full")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(x87, tridiagonal, "tridiagonal")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(software, tridiagonal, "tridiagonal")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(x87, mixed, "mixed")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(software, mixed, "mixed")->Unit(benchmark::kMicrosecond);

// Collects each benchmark's real time per run for the ratios.
class Ratios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& [name, matrix] : matrices) {
    const auto x87_time = reporter.times.find("x87/" + name);
    const auto software_time = reporter.times.find("software/" + name);
    if (x87_time == reporter.times.end() || software_time == reporter.times.end()) continue;
    std::printf("numeric phases, %s matrix: software %.1f us against x87 %.1f us, ratio %.1f\n",
                name.c_str(), software_time->second, x87_time->second,
                software_time->second / x87_time->second);
  }
}
