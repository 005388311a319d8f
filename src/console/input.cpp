#include "console/input.h"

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

// Where the entry ends up on the screen: live on a terminal, written in one
// go on a redirected output.
class EntryOutput {
 public:
  explicit EntryOutput(Screen& screen) : screen_(screen), start_(screen.column()) {
    if (screen.is_console()) echo_.emplace(screen);
  }

  void show(const EntryLine& line) {
    if (echo_) echo_->show(line);
  }

  // The next output goes to the position of `index` in the entry.
  void finish(const EntryLine& line, std::size_t index) {
    if (echo_) {
      echo_->show(line);
      echo_->finish(index);
      return;
    }
    screen_.put(line.text);
    screen_.set_column((start_ + static_cast<int>(index)) & 0xFF);
  }

 private:
  Screen& screen_;
  int start_;
  std::optional<EntryEcho> echo_;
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
