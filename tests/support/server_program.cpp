/*
 * Drives the program against a private sound server and judges a recording of its sound by the
 * program's own tune entries. A run goes enter_matrix, wait_for_tunes, give_key, in that order,
 * since the wait is counted from a time the first of them notes. The recorded samples are split
 * into sounding and silent runs and matched from the end backwards: strictly, up to the first
 * mismatch, or leniently, with holes, strays and missing tones noted. A further step fills in time
 * the recorder missed, and the report sets the lenient account beside server events and hold-ups.
 */
#include "support/server_program.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <thread>

#include "support/alsa_capture.h"
#include "support/program_run.h"
#include "support/program_tunes.h"

namespace breltomi::tests {

using namespace std::chrono_literals;

namespace {

// Input is a pipe so that the matrix and the final key can be sent at different times. Output goes
// to a file, which needs no reader while the test sleeps through the tunes, and errors join it
// there.
ChildOptions redirected(const Environment& environment, const std::string& output) {
  ChildOptions options;
  options.environment = environment;
  options.input = Stream::pipe();
  options.output = Stream::file(output);
  options.errors = Stream::as_output();
  return options;
}

}  // namespace

// Members are initialised in the order they are declared, and this relies on it: the scratch
// directory exists and is current before the path is built from it and the process starts.
// Destruction runs the other way, so the process goes before its directory.
ProgramOnServer::ProgramOnServer(const Environment& environment)
    : output_path_(directory_.path() + "/output"),
      process_({program_path()}, redirected(environment, output_path_)) {}

// The time is noted after the send, whether or not it succeeded; wait_for_tunes needs it, so this
// has to be called first.
bool ProgramOnServer::enter_matrix() {
  const bool sent = process_.send(matrix);
  entered_ = Clock::now();
  return sent;
}

// The configuration file is written into `directory`, which must therefore outlive any program
// started with this environment. The `!` makes the entry replace an earlier default device instead
// of merging with it, and the card number is one that is not expected to exist.
Environment only_through(const SoundServer& server, const ScopedTempDir& directory) {
  const std::string no_card = directory.path() + "/no_card.conf";
  write_file(no_card, "pcm.!default {\n  type hw\n  card 97\n}\n");
  Environment environment = server.client_environment();
  environment.emplace_back("ALSA_CONFIG_PATH", no_card);
  return environment;
}

// The deadline is fixed from the entries, so time the test spends between the two calls is not
// added to the wait. With 15.4 s of tunes, 19 s leaves 3.6 s to spare.
void ProgramOnServer::wait_for_tunes() {
  std::this_thread::sleep_until(entered_ + 19s);
}

ExitStatus ProgramOnServer::give_key() {
  process_.send("k");
  return process_.wait(5000ms);
}

std::string ProgramOnServer::output() const {
  return file_bytes(output_path_);
}

// Stops at the first mismatch, keeping the counts of the tail matched until then. With fewer than
// two runs there is nothing to compare: the counts stay 0 and `mismatch` stays empty, so an empty
// mismatch alone does not mean that the tunes were heard.
RecordedTunes compare_with_tunes(const std::vector<std::int16_t>& samples, unsigned rate) {
  const std::vector<TuneEntry> entries = program_tunes();
  RecordedTunes result;
  const std::vector<SampleRun> runs = sample_runs(samples, 1000);
  if (runs.size() < 2) return result;
  // At a rate of 48000 this is about 82.39 samples a tick. It stays a fraction so that rounding
  // does not add up over an entry's ticks.
  const double samples_per_tick = rate * 2048.0 / 1193180.0;
  // The last entry, a gap, runs into the silence after the tunes.
  const std::size_t checked = std::min(runs.size() - 1, entries.size() - 1);
  // k counts back from the last run and the last entry, both of which are skipped: k = 1 pairs the
  // last but one of each.
  for (std::size_t k = 1; k <= checked; ++k) {
    const SampleRun& run = runs[runs.size() - 1 - k];
    const TuneEntry& entry = entries[entries.size() - 1 - k];
    const bool tone = entry.divisor != 18;
    std::ostringstream fault;
    // Lengths may differ by 3 ms, 144 samples at 48000, whatever the length of the entry. Pitch is
    // measured only once kind and length fit.
    const double ticks_samples = static_cast<double>(entry.ticks) * samples_per_tick;
    if (run.sounding != tone) {
      fault << (tone ? "silence" : "sound") << " where entry " << entries.size() - 1 - k << " is "
            << (tone ? "a tone" : "a gap");
    } else if (std::abs(static_cast<double>(run.length) - ticks_samples) > 0.003 * rate) {
      fault << "entry " << entries.size() - 1 - k << " lasts " << run.length << " samples for "
            << ticks_samples;
    } else if (tone) {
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

namespace {

constexpr double tick_s = 2048.0 / 1193180.0;

// A tone's sound is exact to 3 ms, its pitch to 0.5 %.
bool same_pitch(double heard, double hz) {
  return std::abs(heard - hz) <= 0.005 * hz;
}

struct DueTone {
  std::size_t entry;
  double hz;
  std::int64_t from_tick;  // from the start of the tunes
  std::int64_t ticks;
};

// Gaps yield no tone but still advance `tick`, so from_tick includes the silences before a tone. A
// tone's index in the result plus one is its number.
std::vector<DueTone> due_tones() {
  std::vector<DueTone> tones;
  std::int64_t tick = 0;
  const std::vector<TuneEntry> entries = program_tunes();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].divisor != 18) {
      tones.push_back({i, 1193180.0 / entries[i].divisor, tick, entries[i].ticks});
    }
    tick += entries[i].ticks;
  }
  return tones;
}

}  // namespace

// Needs shift_ms, which account_of_tunes fills in last; before that it is 0 and would pass. `rate`
// must be the one `due` was worked out with.
bool HeardTone::exact(unsigned rate) const {
  const double tolerance = 0.003 * rate;
  return holes.empty() && std::abs(static_cast<double>(sound) - due) <= tolerance &&
         std::abs(shift_ms) <= 3.0;
}

TunesAccount account_of_tunes(const std::vector<std::int16_t>& samples, unsigned rate) {
  const std::vector<DueTone> due = due_tones();
  const double tolerance = 0.003 * rate;
  const std::vector<SampleRun> runs = sample_runs(samples, 1000);
  TunesAccount account;
  // From the end back, as the tunes end where the recording does: each
  // sounding run is the rest of the tone it comes before when it sounds
  // that tone's pitch and fits in what that tone is short of (a hole
  // between), or else the tone before it, or one of the next few tones back
  // at its pitch (those between were lost), or else a stray.
  std::vector<HeardTone> heard;
  std::size_t next = due.size();  // tones [0, next) are still to be found
  for (std::size_t r = runs.size(); r-- > 0;) {
    const SampleRun& run = runs[r];
    if (!run.sounding) continue;
    // A run under 96 samples gets pitch 0, which matches no tone, so it ends up among the strays.
    const double hz = run.length >= 96 ? square_wave_hz(samples, run.first, run.length, rate) : 0;
    if (!heard.empty()) {
      HeardTone& tone = heard.back();
      // The tone must be short by more than the tolerance and the run must fit in what is lacking.
      // At 48000, with 4800 samples due and 3000 found, a run of 1500 joins (4500), while one of
      // 2500 (5500, over 4944) is taken for another tone.
      if (same_pitch(hz, tone.hz) && static_cast<double>(tone.sound) + tolerance < tone.due &&
          static_cast<double>(tone.sound + run.length) <= tone.due + tolerance) {
        // The walk goes back in time, so inserting at the front keeps the holes in time order. The
        // hole reaches from this run's end to the tone's start so far, including any stray between
        // them.
        tone.holes.insert(tone.holes.begin(), SampleRun{false, run.first + run.length,
                                                        tone.first - run.first - run.length});
        tone.first = run.first;
        tone.sound += run.length;
        continue;
      }
    }
    std::size_t k = next;
    // Looks at no more than four tones back, so that a chance pitch cannot skip a large part of
    // the tunes. Reaching `lowest` means that none matched.
    const std::size_t lowest = next >= 4 ? next - 4 : 0;
    while (k > lowest && !same_pitch(hz, due[k - 1].hz)) --k;
    if (k == lowest) {
      account.strays.insert(account.strays.begin(), run);
      continue;
    }
    // With next = 20 and a match at k = 18, tones 19 and 20 are missing, the run is tone 18, and
    // next becomes 17.
    for (std::size_t lost = k; lost < next; ++lost)
      account.missing.push_back(static_cast<int>(lost) + 1);
    next = k - 1;
    const DueTone& tone = due[next];
    HeardTone entry;
    entry.entry = tone.entry;
    entry.number = static_cast<int>(next) + 1;
    entry.hz = tone.hz;
    entry.first = run.first;
    entry.end = run.first + run.length;
    entry.sound = run.length;
    entry.due = static_cast<double>(tone.ticks) * tick_s * rate;
    heard.push_back(entry);
  }
  for (std::size_t lost = 0; lost < next; ++lost)
    account.missing.push_back(static_cast<int>(lost) + 1);
  std::sort(account.missing.begin(), account.missing.end());
  std::reverse(heard.begin(), heard.end());
  // The first tone heard whole, or else the first heard, is where the
  // ticks are counted from.
  const auto whole = std::find_if(heard.begin(), heard.end(), [&](const HeardTone& t) {
    // exact() cannot be used here, as the shifts are not known yet.
    return t.holes.empty() && std::abs(static_cast<double>(t.sound) - t.due) <= tolerance;
  });
  if (!heard.empty()) {
    const HeardTone& reference = whole != heard.end() ? *whole : heard.front();
    // Where tick 0 falls in the recording. A reference heard at 3.000 s and due at tick 1000
    // (1.716 s) puts it at 1.284 s; a tone due at tick 2000 is then expected at 4.716 s, and one
    // heard at 4.720 s is about 3.6 ms late, too much for exact().
    const double reference_s = static_cast<double>(reference.first) / rate -
                               static_cast<double>(due[reference.number - 1].from_tick) * tick_s;
    for (HeardTone& tone : heard) {
      const double expected_s =
          reference_s + static_cast<double>(due[tone.number - 1].from_tick) * tick_s;
      tone.shift_ms = (static_cast<double>(tone.first) / rate - expected_s) * 1000.0;
    }
  }
  account.tones = std::move(heard);
  return account;
}

// An untimed recording comes back unchanged, and `put_back` is then left untouched. Otherwise
// `put_back` is replaced, its positions counted in the original recording and not in the returned
// samples.
std::vector<std::int16_t> as_played(const TimedSamples& recording, const ServerAccount& server,
                                    std::vector<PutBack>* put_back) {
  std::vector<std::int16_t> samples = recording.samples;
  if (!recording.timed()) return samples;
  std::vector<PutBack> stretches;
  const auto gaps = recording.lost(std::chrono::milliseconds(2));
  for (const ServerEvent& event : server.events) {
    if (event.node != "pw-record" || event.missed <= std::chrono::microseconds(0)) continue;
    // The gap where the recording's time moves on by about as much, at the
    // event's time (both known to a few milliseconds).
    for (const auto& [sample, length] : gaps) {
      // `sample` is the first one after the gap, so the gap's length is taken off its time to get
      // where the gap begins.
      const SteadyTime begins =
          recording.time_of(sample) - std::chrono::duration_cast<std::chrono::nanoseconds>(length);
      const auto apart = begins > event.at ? begins - event.at : event.at - begins;
      if (apart > std::chrono::milliseconds(50)) continue;
      // The amount put back comes from what the server reported, not from the gap's measured
      // length. A stretch with too few samples before it to copy is dropped.
      const auto missed = static_cast<std::size_t>(
          std::llround(std::chrono::duration<double>(event.missed).count() * recording.rate));
      if (sample >= missed) stretches.push_back({sample, missed});
      break;
    }
  }
  // Latest first, so that an insertion does not move the positions still to be filled.
  std::sort(stretches.begin(), stretches.end(),
            [](const PutBack& a, const PutBack& b) { return a.at > b.at; });
  for (const PutBack& stretch : stretches) {
    const auto at = samples.begin() + static_cast<std::ptrdiff_t>(stretch.at);
    // Copied out first, because a vector's insert must not be given a range of its own elements.
    const std::vector<std::int16_t> before(at - static_cast<std::ptrdiff_t>(stretch.samples), at);
    samples.insert(at, before.begin(), before.end());
  }
  if (put_back) *put_back = std::move(stretches);
  return samples;
}

namespace {

struct Mark {
  double at_s;
  std::string what;
};

}  // namespace

std::string sound_report(const TimedSamples& recording, const ServerAccount& server,
                         const std::vector<HoldUp>& hold_ups, const std::string& hold_up_priority) {
  const unsigned rate = recording.rate;
  const TunesAccount account = account_of_tunes(recording.samples, rate);
  std::ostringstream out;
  // With fixed notation the precision counts decimals. It stays set on the stream until changed,
  // which is why it is set again before values of another kind.
  out << std::fixed;
  if (!recording.timed()) return "nothing was recorded; " + server.text({});
  const auto seconds = [&](SteadyTime at) {
    return std::chrono::duration<double>(at - recording.first).count();
  };
  const auto ms = [&](double samples) { return samples * 1000.0 / rate; };
  // What the server and the hold-ups did, to set beside each hole.
  std::vector<Mark> marks;
  for (const ServerEvent& event : server.events) marks.push_back({seconds(event.at), event.what});
  for (const HoldUp& held : hold_ups) {
    std::ostringstream what;
    what << std::setprecision(2) << "held up "
         << std::chrono::duration<double, std::milli>(held.length).count() << " ms";
    marks.push_back({seconds(held.at), what.str()});
  }
  std::sort(marks.begin(), marks.end(),
            [](const Mark& a, const Mark& b) { return a.at_s < b.at_s; });
  // Picks marks from 60 ms before the span to 30 ms after it: a hole from 2.000 to 2.010 s gets
  // those between 1.940 and 2.040 s.
  const auto beside = [&](double from_s, double to_s) {
    std::ostringstream near;
    near << std::fixed << std::setprecision(3);
    for (const Mark& mark : marks) {
      if (mark.at_s >= from_s - 0.06 && mark.at_s <= to_s + 0.03) {
        near << "; " << mark.what << " at " << mark.at_s << " s";
      }
    }
    return near.str();
  };

  out << std::setprecision(3) << "recording of "
      << static_cast<double>(recording.samples.size()) / rate << " s: " << account.tones.size()
      << " of 27 tones heard";
  if (!account.missing.empty()) {
    out << ", missing:";
    for (const int tone : account.missing) out << ' ' << tone;
  }
  double worst_shift = 0;
  int exact = 0;
  for (const HeardTone& tone : account.tones) {
    // Exact tones are only counted, so the worst shift printed below covers them alone and stays
    // within 3 ms.
    if (tone.exact(rate)) {
      ++exact;
      worst_shift = std::max(worst_shift, std::abs(tone.shift_ms));
      continue;
    }
    out << std::setprecision(3) << "\n  tone " << tone.number << " (entry " << tone.entry << ", "
        << std::setprecision(1) << tone.hz << " Hz) at " << std::setprecision(3)
        << static_cast<double>(tone.first) / rate << " s: starts " << std::showpos
        << std::setprecision(1) << tone.shift_ms << std::noshowpos << " ms, sounds " << tone.sound
        << " of " << tone.due << " samples";
    // What went on as it began and as it ended.
    const double first_s = static_cast<double>(tone.first) / rate;
    const double end_s = static_cast<double>(tone.end) / rate;
    out << beside(first_s, first_s) << beside(end_s, end_s);
    for (const SampleRun& hole : tone.holes) {
      const double at_s = static_cast<double>(hole.first) / rate;
      out << "\n    hole of " << std::setprecision(1) << ms(static_cast<double>(hole.length))
          << " ms, " << ms(static_cast<double>(hole.first - tone.first)) << " ms into it, at "
          << std::setprecision(3) << at_s << " s"
          << beside(at_s, at_s + static_cast<double>(hole.length) / rate);
    }
  }
  out << std::setprecision(1) << "\n  " << exact << " tones exact, starts within " << worst_shift
      << " ms of their ticks";
  if (!account.tones.empty()) {
    // Time the recording lacks while the tunes play: blocks that were never
    // recorded (or never played), which the samples alone do not show.
    for (const auto& [sample, length] : recording.lost(std::chrono::milliseconds(2))) {
      // The tones are in time order, so first and last bound the tunes; time lost outside them is
      // left out.
      if (sample <= account.tones.front().first || sample >= account.tones.back().end) continue;
      const double at_s =
          seconds(recording.time_of(sample)) - std::chrono::duration<double>(length).count();
      out << std::setprecision(1) << "\n  the recording lacks "
          << std::chrono::duration<double, std::milli>(length).count() << " ms at "
          << std::setprecision(3) << at_s << " s" << beside(at_s, at_s);
    }
  }
  for (const SampleRun& stray : account.strays) {
    const double at_s = static_cast<double>(stray.first) / rate;
    out << std::setprecision(1) << "\n  stray sound of " << ms(static_cast<double>(stray.length))
        << " ms at " << std::setprecision(3) << at_s << " s" << beside(at_s, at_s);
  }
  std::vector<PutBack> put_back;
  // Called for the list of stretches alone. The tones reported above come from the recording as it
  // was made, without them.
  as_played(recording, server, &put_back);
  for (const PutBack& stretch : put_back) {
    out << std::setprecision(1) << "\n  judged with " << ms(static_cast<double>(stretch.samples))
        << " ms put back at " << std::setprecision(3) << seconds(recording.time_of(stretch.at))
        << " s: pw-record missed it, the graph played it";
  }
  out << "\nserver: " << server.text(recording.first);
  if (!hold_ups.empty()) {
    std::vector<double> lengths;
    for (const HoldUp& held : hold_ups) {
      lengths.push_back(std::chrono::duration<double, std::milli>(held.length).count());
    }
    std::sort(lengths.begin(), lengths.end());
    out << std::setprecision(2) << "\nhold-ups: " << lengths.size() << " from a "
        << hold_up_priority << " thread, " << lengths.front() << " to " << lengths.back()
        << " ms, median " << lengths[lengths.size() / 2];
    // The longest three, where they were.
    std::vector<HoldUp> longest = hold_ups;
    std::sort(longest.begin(), longest.end(),
              [](const HoldUp& a, const HoldUp& b) { return a.length > b.length; });
    // The minimum keeps resize from adding empty hold-ups when there are fewer than three.
    longest.resize(std::min<std::size_t>(longest.size(), 3));
    for (const HoldUp& held : longest) {
      out << std::setprecision(2) << "; "
          << std::chrono::duration<double, std::milli>(held.length).count() << " ms at "
          << std::setprecision(3) << seconds(held.at) << " s";
    }
  }
  return out.str();
}

}  // namespace breltomi::tests
