#pragma once
// Captures what an ALSA client plays: while alive, ALSA's "default" device is
// a file plugin in front of a null device, so the stream lands in a raw file
// (16-bit mono samples) instead of on a sound card, and no sound server of
// the user's can answer in its place. The file plugin empties
// the file at each open, and the tone generator opens the device anew for
// each stretch of sound: the file holds the latest stretch.

#include <cstdint>
#include <string>
#include <vector>

#include "support/sandbox.h"
#include "support/scoped_environment.h"

namespace breltomi::tests {

class ScopedAlsaCapture {
 public:
  ScopedAlsaCapture();
  ~ScopedAlsaCapture();
  ScopedAlsaCapture(const ScopedAlsaCapture&) = delete;
  ScopedAlsaCapture& operator=(const ScopedAlsaCapture&) = delete;

  // The samples written so far (complete once the device is closed).
  std::vector<std::int16_t> samples() const;

 private:
  ScopedTempDir directory_;
  std::string raw_path_;
  ScopedEnvironment environment_;
};

// A stretch of the stream that is all silent or all sounding (louder than
// `threshold`, by default half the tone generator's level of 3000). The
// square wave is band-limited: it passes through silence for a sample or two
// at each edge, which stays within the sound around it, and it rings a little
// before and after a stretch of sound, below the threshold. Half the level is
// crossed at the moment of a start or a stop.
struct SampleRun {
  bool sounding = false;
  std::size_t first = 0;
  std::size_t length = 0;
};
std::vector<SampleRun> sample_runs(const std::vector<std::int16_t>& samples, int threshold = 1500);

// Frequency of the square wave in samples [first, first + length) from its
// sign changes.
double square_wave_hz(const std::vector<std::int16_t>& samples, std::size_t first,
                      std::size_t length, unsigned rate);

}  // namespace breltomi::tests
