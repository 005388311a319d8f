/*
 * Starts the program with a pipe for its input and a file for its output, and compares a recording
 * with the tune entries. The calls go in order: enter_matrix notes the time, wait_for_tunes counts
 * from it, and give_key ends the run. compare_with_tunes walks back from the end of the recording,
 * where the alignment is known, and stops at the first run that differs.
 */
#include "support/server_program.h"

#include <cmath>
#include <sstream>
#include <thread>

#include "support/alsa_capture.h"
#include "support/program_run.h"
#include "support/program_tunes.h"

namespace breltomi::tests {

using namespace std::chrono_literals;

namespace {

ChildOptions redirected(const Environment& environment, const std::string& output) {
  ChildOptions options;
  options.environment = environment;
  options.input = Stream::pipe();
  options.output = Stream::file(output);
  options.errors = Stream::as_output();
  return options;
}

}  // namespace

// Members are built in the order the header declares them: the directory must exist before the
// output file is opened in it and the process starts.
ProgramOnServer::ProgramOnServer(const Environment& environment)
    : output_path_(directory_.path() + "/output"),
      process_({program_path()}, redirected(environment, output_path_)) {}

bool ProgramOnServer::enter_matrix() {
  const bool sent = process_.send(matrix);
  entered_ = Clock::now();
  return sent;
}

void ProgramOnServer::wait_for_tunes() {
  // Leaves 3.6 s beyond the 15.4 s of the tunes.
  std::this_thread::sleep_until(entered_ + 19s);
}

ExitStatus ProgramOnServer::give_key() {
  process_.send("k");
  return process_.wait(5000ms);
}

std::string ProgramOnServer::output() const {
  return file_bytes(output_path_);
}

RecordedTunes compare_with_tunes(const std::vector<std::int16_t>& samples, unsigned rate) {
  const std::vector<TuneEntry> entries = program_tunes();
  RecordedTunes result;
  const std::vector<SampleRun> runs = sample_runs(samples, 1000);
  // Nothing can be aligned here, and `mismatch` stays empty too, so an empty `mismatch` alone does
  // not prove a match.
  if (runs.size() < 2) return result;
  // At 48000 samples a second a tick is about 82.39 samples.
  const double samples_per_tick = rate * 2048.0 / 1193180.0;
  // The last entry, a gap, runs into the silence after the tunes.
  const std::size_t checked = std::min(runs.size() - 1, entries.size() - 1);
  // `k` counts back from the end on both sides. With 10 runs, k = 1 compares run 8 with the last
  // entry but one.
  for (std::size_t k = 1; k <= checked; ++k) {
    const SampleRun& run = runs[runs.size() - 1 - k];
    const TuneEntry& entry = entries[entries.size() - 1 - k];
    const bool tone = entry.divisor != 18;
    std::ostringstream fault;
    // A run may be off by 0.003 * rate samples, which is 144 at 48000, or 3 ms.
    const double ticks_samples = static_cast<double>(entry.ticks) * samples_per_tick;
    if (run.sounding != tone) {
      fault << (tone ? "silence" : "sound") << " where entry " << entries.size() - 1 - k << " is "
            << (tone ? "a tone" : "a gap");
    } else if (std::abs(static_cast<double>(run.length) - ticks_samples) > 0.003 * rate) {
      fault << "entry " << entries.size() - 1 - k << " lasts " << run.length << " samples for "
            << ticks_samples;
    } else if (tone) {
      // Divisor 2712 gives about 440 Hz, and 0.5 percent allows 2.2 Hz either way.
      const double hz = 1193180.0 / entry.divisor;
      const double heard = square_wave_hz(samples, run.first, run.length, rate);
      if (std::abs(heard - hz) > 0.005 * hz) {
        fault << "entry " << entries.size() - 1 - k << " sounds " << heard << " Hz for " << hz;
      }
    }
    if (!fault.str().empty()) {
      result.mismatch = fault.str();
      return result;
    }
    ++result.entries;
    if (tone) ++result.tones;
  }
  return result;
}

}  // namespace breltomi::tests
