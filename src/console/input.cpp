#include "console/input.h"

#include <algorithm>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/entry_echo.h"
#include "console/errors.h"
#include "text/entry_line.h"
#include "text/number_parse.h"

namespace breltomi::console {

using text::EditOutcome;
using text::EntryLine;

namespace {

// The entry on a redirected output while its keys come from a terminal: each
// change is written at once, as plain bytes, Backspace stepping back over what
// is shown as a terminal's own echo does, so that a pipe gets the typed text
// key by key. Typing at the end of the line writes exactly the text.
class PlainEcho {
 public:
  explicit PlainEcho(Screen& screen) : screen_(screen) {}

  void show(const std::string& text, std::size_t cursor) {
    std::size_t first = 0;
    while (first < text.size() && first < shown_.size() && text[first] == shown_[first]) ++first;
    if (text == shown_) {
      screen_.write_plain(to(cursor));
      return;
    }
    std::string bytes = to(first);
    bytes.append(text, first);
    if (shown_.size() > text.size()) bytes.append(shown_.size() - text.size(), ' ');
    at_ = std::max(text.size(), shown_.size());
    shown_ = text;
    bytes += to(cursor);
    screen_.write_plain(bytes);
  }

 private:
  // From the place written last to `index`: back by Backspace, on by what is there.
  std::string to(std::size_t index) {
    std::string bytes;
    if (index < at_) {
      bytes.assign(at_ - index, '\b');
    } else {
      bytes.assign(shown_, at_, index - at_);
    }
    at_ = index;
    return bytes;
  }

  Screen& screen_;
  std::string shown_;
  std::size_t at_ = 0;
};

// Where the entry ends up on the screen: live on a terminal; on a redirected
// output as it is typed when the keys come from a terminal, else written in
// one go when it ends.
class EntryOutput {
 public:
  explicit EntryOutput(Screen& screen) : screen_(screen), start_(screen.column()) {
    if (screen.is_console()) {
      echo_.emplace(screen);
    } else if (screen.keys_from_console()) {
      plain_.emplace(screen);
    }
  }

  void show(const EntryLine& line) {
    if (echo_) echo_->show(line);
    if (plain_) plain_->show(line.text, line.cursor);
  }

  // The next output goes to the position of `index` in the entry.
  void finish(const EntryLine& line, std::size_t index) {
    if (echo_) {
      echo_->show(line);
      echo_->finish(index);
      return;
    }
    // A redirected output gets the whole text; the column counts as if the
    // next output stood at `index`.
    if (plain_) {
      plain_->show(line.text, line.text.size());
    } else {
      screen_.put(line.text);
    }
    screen_.set_column((start_ + static_cast<int>(index)) & 0xFF);
  }

 private:
  Screen& screen_;
  int start_;
  std::optional<EntryEcho> echo_;
  std::optional<PlainEcho> plain_;
};

// Where the screen position is left when Enter ends the entry.
enum class LeaveAt { cursor, end_of_text };

std::string read_entry(Screen& screen, LeaveAt leave) {
  EntryLine line;
  EntryOutput output(screen);
  for (;;) {
    KeyResult read = screen.read_key(-1);
    if (read.status != KeyStatus::key) {
      output.finish(line, line.text.size());
      fatal_error(ErrorCode::input_past_end_of_file);
    }
    switch (text::apply_key(line, read.key)) {
      case EditOutcome::done:
        break;
      case EditOutcome::bell:
        screen.bell();
        break;
      case EditOutcome::toggle_labels:
        screen.show_key_labels(!screen.key_labels_shown());
        break;
      case EditOutcome::enter:
        output.finish(line, leave == LeaveAt::cursor ? line.cursor : line.text.size());
        return line.text;
      case EditOutcome::stop:
        output.finish(line, line.text.size());
        screen.discard_typed_ahead();
        fatal_error(ErrorCode::user_break);
    }
    output.show(line);
  }
}

}  // namespace

double input_number(Console& console, std::string_view prompt, bool question_mark,
                    bool stay_on_line) {
  Screen& screen = console.screen;
  for (;;) {
    screen.put(prompt);
    if (question_mark) screen.put("? ");
    // An entry that does not stay on its line is left after its last
    // character, so that the end of line follows the whole entry.
    std::string line = read_entry(screen, stay_on_line ? LeaveAt::cursor : LeaveAt::end_of_text);
    if (!stay_on_line) screen.end_of_line();
    const text::ParseResult number = text::parse_number(line);
    if (number.error != text::ParseError::none) {
      screen.end_of_line();
      screen.put(number.error == text::ParseError::overflow ? "Overflow" : "Type mismatch");
    } else if (number.rest == line.size()) {
      return number.value;
    }
    screen.end_of_line();
    screen.put("Redo from start");
    screen.end_of_line();
  }
}

}  // namespace breltomi::console
