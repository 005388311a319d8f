#pragma once
// The program run as a user at a desktop runs it, redirected, through a
// private sound server: the matrix typed once the first prompt is up, the
// three tunes, then the key. And a check of what a recording of the server's
// sink holds against the tunes' entries.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/alsa_capture.h"
#include "support/child_process.h"
#include "support/sandbox.h"
#include "support/sound_server.h"

namespace breltomi::tests {

// The server's client environment and an ALSA configuration, kept in
// `directory`, with no device to fall back on: the sound can only come from
// the server.
Environment only_through(const SoundServer& server, const ScopedTempDir& directory);

class ProgramOnServer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgramOnServer(const Environment& environment);

  // Types the nine entries; false when the program had ended.
  bool enter_matrix();
  // Waits until the tunes are over (they take 15.4 s from the entries), with
  // a little more for a server that is slow to take a new stream.
  void wait_for_tunes();
  // Gives the final key; how the program then ended (How::running when it
  // did not in time).
  ExitStatus give_key();

  ChildProcess& process() { return process_; }
  std::string output() const;
  Clock::time_point entered() const { return entered_; }

  static constexpr const char* matrix = "2\n1\n0\n1\n3\n1\n0\n1\n4\n";

 private:
  ScopedTempDir directory_;  // for E.TXT
  std::string output_path_;
  ChildProcess process_;
  Clock::time_point entered_{};
};

// How a recording of the tunes compares with their entries, aligned at the
// end: the last recorded run is the silence after the last tone, the one
// before it that tone, and so on back, until a run does not match its entry
// (where the recording, or the sound, started).
struct RecordedTunes {
  int tones = 0;            // tones of that tail, each exact
  std::size_t entries = 0;  // entries of that tail
  std::string mismatch;     // how the run before the tail differs, if any
};
RecordedTunes compare_with_tunes(const std::vector<std::int16_t>& samples, unsigned rate);

// Each tone of the tunes as a recording holds it, found by its pitch and its
// order, the last tone recorded being the last of the tunes: where it starts
// against where the entries' ticks put it, how much of it sounds, and each
// silence inside it (a hole: where the stream, the server or the recorder
// lost time). Its start shift counts from the first tone heard whole.
struct HeardTone {
  std::size_t entry = 0;  // in program_tunes()
  int number = 0;         // 1 to 27
  double hz = 0;          // its pitch, as the entry gives it
  std::size_t first = 0;  // its first sample
  std::size_t end = 0;    // one past its last
  std::size_t sound = 0;  // its samples that sound
  double due = 0;         // the samples its ticks give
  double shift_ms = 0;
  std::vector<SampleRun> holes;

  bool exact(unsigned rate) const;
};
struct TunesAccount {
  std::vector<HeardTone> tones;
  // Sound that is no tone (a click, a stray pitch), and tones not found.
  std::vector<SampleRun> strays;
  std::vector<int> missing;
};
TunesAccount account_of_tunes(const std::vector<std::int16_t>& samples, unsigned rate);

// What the sink played, as far as the server tells: the recording with each
// stretch put back that the recorder itself missed (PipeWire's profiler saw
// pw-record miss those cycles, and the recording lacks that time there)
// while the rest of the graph played on. The stretch is filled with the
// samples before it. Where each was put back, and how long it was, in
// `put_back`.
struct PutBack {
  std::size_t at = 0;
  std::size_t samples = 0;
};
std::vector<std::int16_t> as_played(const TimedSamples& recording, const ServerAccount& server,
                                    std::vector<PutBack>* put_back = nullptr);

// Why a recording of the tunes is not what it should be, for a failure's
// message: each tone that is not exact (start shift, sound, holes, each hole
// with the hold-ups and server events about it), the strays, the server's
// account and the hold-ups, times in seconds of the recording.
std::string sound_report(const TimedSamples& recording, const ServerAccount& server,
                         const std::vector<HoldUp>& hold_ups = {},
                         const std::string& hold_up_priority = {});

}  // namespace breltomi::tests
