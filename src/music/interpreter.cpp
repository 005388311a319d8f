// The music string language: one pass over the text, command by command.
// A command whose entries do not fit in the queue is read again from its
// start once the tick has made room.

#include <cstdint>
#include <string_view>

#include "console/errors.h"
#include "music/music.h"
#include "music/notes.h"

namespace breltomi::music {
namespace {

constexpr int end_of_text = -1;

[[noreturn]] void illegal_function_call() {
  console::fatal_error(ErrorCode::illegal_function_call);
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Command letters are matched on their low seven bits, in either case.
int command_char(int c) {
  if (c == end_of_text) return c;
  c &= 0x7F;
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

bool is_letter(int c) {
  c = command_char(c);
  return c >= 'A' && c <= 'Z';
}

// Semitone of a note letter (A-G) when natural, flat or sharp; 0 where the
// accidental would leave the letter's own name (C flat, E sharp, F flat, B sharp).
struct LetterSemitones {
  int flat, natural, sharp;
};
constexpr LetterSemitones letter_semitones[7] = {
    {9, 10, 11},  // A
    {11, 12, 0},  // B
    {0, 1, 2},    // C
    {2, 3, 4},    // D
    {4, 5, 0},    // E
    {0, 6, 7},    // F
    {7, 8, 9},    // G
};

}  // namespace

class Interpreter {
 public:
  Interpreter(Music& music, std::string_view text) : music_(music), text_(text) {}

  void run() {
    while (peek() != end_of_text) {
      const std::size_t command_start = position_;
      if (!command()) {
        position_ = command_start;
        music_.start_tick();
        music_.wait_for_queue();
      }
    }
  }

 private:
  // The next byte after blanks and tabs, not taken; end_of_text at the end.
  int peek() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t')) {
      ++position_;
    }
    return position_ < text_.size() ? static_cast<unsigned char>(text_[position_]) : end_of_text;
  }
  int next() {
    const int c = peek();
    if (c != end_of_text) ++position_;
    return c;
  }

  // Reads one command; false when its entries did not fit.
  bool command() {
    MusicSettings& settings = music_.settings;
    const int c = command_char(next());
    switch (c) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G':
        return note_letter(c);
      case 'N': {
        const int n = argument(0, 84);
        const int length = note_length();
        const int dots = read_dots();
        if (n == 0) return rest(length, dots);
        return note((n - 1) % 12 + 1, (n - 1) / 12, length, dots);
      }
      case 'O':
        settings.octave = static_cast<std::uint8_t>(argument(0, 6));
        return true;
      case '<':
        if (settings.octave > 0) --settings.octave;
        return true;
      case '>':
        if (settings.octave < 6) ++settings.octave;
        return true;
      case 'L':
        settings.default_length = static_cast<std::uint8_t>(argument(1, 64));
        return true;
      case 'T':
        settings.tempo = static_cast<std::uint8_t>(argument(32, 255));
        return true;
      case 'P': {
        const int length = argument(0, 64);
        const int dots = read_dots();
        return length == 0 || rest(length, dots);
      }
      case 'M':
        style();
        return true;
      default:
        // X (a string variable) has no variables to refer to here, and
        // anything else is no command.
        illegal_function_call();
    }
  }

  bool note_letter(int letter) {
    const LetterSemitones& semitones = letter_semitones[letter - 'A'];
    int semitone = semitones.natural;
    const int accidental = peek();
    if (accidental == '#' || accidental == '+') {
      ++position_;
      semitone = semitones.sharp;
    } else if (accidental == '-') {
      ++position_;
      semitone = semitones.flat;
    }
    if (semitone == 0) illegal_function_call();
    const int length = note_length();
    const int dots = read_dots();
    return note(semitone, music_.settings.octave, length, dots);
  }

  void style() {
    MusicSettings& settings = music_.settings;
    switch (command_char(next())) {
      case 'N':
        settings.articulation = Articulation::normal;
        break;
      case 'L':
        settings.articulation = Articulation::legato;
        break;
      case 'S':
        settings.articulation = Articulation::staccato;
        break;
      case 'F':
        settings.play_mode = PlayMode::foreground;
        break;
      case 'B':
        settings.play_mode = PlayMode::background;
        break;
      default:
        illegal_function_call();
    }
  }

  bool note(int semitone, int octave, int length, int dots) {
    const std::uint32_t units = duration(length, dots);
    return music_.queue_note(note_divisor(note_frequency(semitone, octave)), units, false);
  }
  bool rest(int length, int dots) {
    return music_.queue_note(silent_divisor, duration(length, dots), true);
  }
  std::uint32_t duration(int length, int dots) {
    const auto units = note_units(music_.settings.tempo, length, dots);
    if (!units) illegal_function_call();
    return *units;
  }

  // The numeric argument of N, O, L, T and P: signs, then digits.
  int argument(int lowest, int highest) {
    int c = peek();
    if (c == end_of_text || is_letter(c)) illegal_function_call();
    bool negative = false;
    for (; c == '+' || c == '-'; c = peek()) {
      if (c == '-') negative = !negative;
      ++position_;
    }
    // "=" would name a numeric variable; there are none to refer to.
    if (c == '=') illegal_function_call();
    const int value = negative ? -digits() : digits();
    if (value < lowest || value > highest) illegal_function_call();
    return value;
  }

  // A note's own length: digits only; 0 or none means the default length.
  int note_length() {
    if (!is_digit(peek())) return music_.settings.default_length;
    const int length = digits();
    if (length > 64) illegal_function_call();
    return length == 0 ? music_.settings.default_length : length;
  }

  // A run of at most four digits, five when nothing follows it; no digits
  // read as 0. A semicolon right after the number ends it and is skipped.
  int digits() {
    int value = 0;
    int count = 0;
    for (int c = peek(); is_digit(c); c = peek()) {
      if (++count > 5) illegal_function_call();
      value = value * 10 + (c - '0');
      ++position_;
    }
    if (count == 5 && peek() != end_of_text) illegal_function_call();
    if (peek() == ';') ++position_;
    return value;
  }

  int read_dots() {
    int dots = 0;
    for (; peek() == '.'; ++position_) ++dots;
    return dots;
  }

  Music& music_;
  std::string_view text_;
  std::size_t position_ = 0;
};

void Music::play(std::string_view text) {
  queued_in_call_ = false;
  sounding_part_queued_ = false;
  Interpreter(*this, text).run();
  // The foreground wait polls from the end of the text on: it is over at the
  // first moment the queue is not busy from here, even one that has passed by
  // the time this thread wakes.
  const std::uint32_t not_busy_before = queue.times_not_busy();
  if (queued_in_call_) start_tick();
  if (settings.play_mode == PlayMode::foreground) {
    while (queue.busy() && queue.times_not_busy() == not_busy_before) wait_for_queue();
  }
}

}  // namespace breltomi::music
