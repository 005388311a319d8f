/*
 * Gives ALSA a configuration whose default device writes to a raw file, then measures what was
 * played. The constructor sets this up, samples() reads the file back, sample_runs() cuts the
 * samples into alternating silent and sounding runs, and square_wave_hz() takes the start and
 * length of one run to find its pitch.
 */
#include "support/alsa_capture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace breltomi::tests {

ScopedAlsaCapture::ScopedAlsaCapture() : raw_path_(directory_.path() + "/stream.raw") {
  const std::string config_path = directory_.path() + "/asoundrc";
  write_file(config_path, "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" +
                              raw_path_ + "\"\n  format raw\n}\n");
  environment_.set("ALSA_CONFIG_PATH", config_path);
  environment_.set("PULSE_SERVER", no_sound_server);
}

ScopedAlsaCapture::~ScopedAlsaCapture() = default;

std::vector<std::int16_t> ScopedAlsaCapture::samples() const {
  const std::string bytes = file_bytes(raw_path_);
  // Rounds down, so an odd last byte is dropped: 5 bytes give 2 samples.
  std::vector<std::int16_t> result(bytes.size() / 2);
  std::memcpy(result.data(), bytes.data(), result.size() * 2);
  return result;
}

std::vector<SampleRun> sample_runs(const std::vector<std::int16_t>& samples, int threshold) {
  // Far shorter than any gap of the tunes (31 ms at the least), far longer
  // than the dip of an edge.
  constexpr std::size_t shortest_silence = 8;
  std::vector<SampleRun> runs;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool sounding = std::abs(samples[i]) > threshold;
    if (runs.empty() || runs.back().sounding != sounding) {
      // A dip between two sounds joins them.
      if (sounding && runs.size() >= 2 && runs.back().length < shortest_silence) {
        // With the dip gone the earlier sound is last again and grows over it: sound at 0 to 99, a
        // dip at 100 and 101 and sound at 102 make one run of length 103.
        runs.pop_back();
      } else {
        runs.push_back({sounding, i, 0});
      }
    }
    runs.back().length = i + 1 - runs.back().first;
  }
  return runs;
}

double square_wave_hz(const std::vector<std::int16_t>& samples, std::size_t first,
                      std::size_t length, unsigned rate) {
  // Whole half periods between the first and the last sign change.
  std::size_t first_change = 0;
  std::size_t last_change = 0;
  int changes = 0;
  for (std::size_t i = first + 1; i < first + length; ++i) {
    if ((samples[i] > 0) != (samples[i - 1] > 0)) {
      if (changes == 0) first_change = i;
      last_change = i;
      ++changes;
    }
  }
  if (changes < 2) return 0.0;
  // Changes bound half periods, so there is one fewer: 5 changes 48 samples apart span 4 halves, 2
  // periods in 192 samples, 500 Hz at 48000.
  const double half_periods = changes - 1;
  return half_periods / 2.0 * rate / static_cast<double>(last_change - first_change);
}

}  // namespace breltomi::tests
