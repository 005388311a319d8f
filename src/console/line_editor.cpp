#include "console/line_editor.h"

#include <algorithm>

namespace breltomi::console {
namespace {

constexpr int tab_stop = 8;

// Puts `count` copies of `c` at the cursor in the current mode; refused as a
// whole when the line would grow past its limit.
EditOutcome type_chars(EntryLine& line, char c, std::size_t count) {
  std::size_t length = line.text.size();
  std::size_t new_length = line.insert ? length + count : std::max(length, line.cursor + count);
  if (new_length > max_entry_length) return EditOutcome::bell;
  if (line.insert) {
    line.text.insert(line.cursor, count, c);
  } else {
    line.text.resize(new_length, ' ');
    std::fill_n(line.text.begin() + static_cast<std::ptrdiff_t>(line.cursor), count, c);
  }
  line.cursor += count;
  return EditOutcome::done;
}

std::size_t previous_word_start(const std::string& text, std::size_t cursor) {
  std::size_t i = cursor;
  while (i > 0 && !is_word_char(text[i - 1])) --i;
  if (i == 0) return cursor;  // no word before the cursor: stay
  while (i > 0 && is_word_char(text[i - 1])) --i;
  return i;
}

std::size_t next_word_start(const std::string& text, std::size_t cursor) {
  std::size_t i = cursor;
  while (i < text.size() && is_word_char(text[i])) ++i;
  while (i < text.size() && !is_word_char(text[i])) ++i;
  return i == text.size() ? cursor : i;  // no word after the cursor: stay
}

// Shown in place of bytes a terminal would take as controls or as parts of
// multi-byte characters, so that every byte of the entry takes one column.
char visible(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x20 && u < 0x7F ? c : '?';
}

}  // namespace

bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

EditOutcome apply_key(EntryLine& line, const Key& key) {
  std::string& text = line.text;
  switch (key.kind) {
    case KeyKind::character:
      return type_chars(line, static_cast<char>(key.character), 1);
    case KeyKind::enter:
      line.insert = false;
      return EditOutcome::enter;
    case KeyKind::backspace:
      if (line.cursor > 0) {
        text.erase(--line.cursor, 1);
      } else if (!text.empty()) {
        text.erase(0, 1);
      }
      return EditOutcome::done;
    case KeyKind::del:
      if (line.cursor < text.size()) text.erase(line.cursor, 1);
      return EditOutcome::done;
    case KeyKind::left:
      line.insert = false;
      if (line.cursor > 0) --line.cursor;
      return EditOutcome::done;
    case KeyKind::right:
      line.insert = false;
      if (line.cursor == text.size()) {
        if (text.size() >= max_entry_length) return EditOutcome::bell;
        text += ' ';
      }
      ++line.cursor;
      return EditOutcome::done;
    case KeyKind::home:
      line.insert = false;
      line.cursor = 0;
      return EditOutcome::done;
    case KeyKind::end:
      line.insert = false;
      line.cursor = text.size();
      return EditOutcome::done;
    case KeyKind::ctrl_left:
      line.insert = false;
      line.cursor = previous_word_start(text, line.cursor);
      return EditOutcome::done;
    case KeyKind::ctrl_right:
      line.insert = false;
      line.cursor = next_word_start(text, line.cursor);
      return EditOutcome::done;
    case KeyKind::ctrl_end:
      line.insert = false;
      text.erase(line.cursor);
      return EditOutcome::done;
    case KeyKind::escape:
      line.insert = false;
      text.clear();
      line.cursor = 0;
      return EditOutcome::done;
    case KeyKind::ctrl_u:
      text.clear();
      line.cursor = 0;
      return EditOutcome::done;
    case KeyKind::tab:
      return type_chars(line, ' ', tab_stop - line.cursor % tab_stop);
    case KeyKind::insert:
      line.insert = !line.insert;
      return EditOutcome::done;
    case KeyKind::ctrl_c:
      return EditOutcome::stop;
    case KeyKind::ctrl_j:
      line.insert = false;
      return EditOutcome::done;
    case KeyKind::ctrl_t:
      return EditOutcome::toggle_labels;
    case KeyKind::function:
      return EditOutcome::done;
    case KeyKind::up:
    case KeyKind::down:
    case KeyKind::ctrl_home:
    case KeyKind::page_up:
    case KeyKind::page_down:
    case KeyKind::other:
    case KeyKind::unknown:
      return EditOutcome::bell;
  }
  return EditOutcome::bell;
}

EntryEcho::EntryEcho(Screen& screen)
    : screen_(screen),
      start_(screen.column()),
      terminal_width_(std::clamp(screen.terminal_size().columns, 1, Screen::width)),
      at_{0, screen.column()} {
  screen_.set_width_follower(this);
}

EntryEcho::~EntryEcho() {
  if (screen_.width_follower() == this) screen_.set_width_follower(nullptr);
}

EntryEcho::Place EntryEcho::place(std::size_t index, bool at_end) const {
  int p = start_ + static_cast<int>(index);
  if (at_end && p > 0 && p % Screen::width == 0) return {p / Screen::width - 1, Screen::width};
  return {p / Screen::width, p % Screen::width};
}

// On a terminal narrower than the 80-column line each line of the entry takes
// several terminal rows; the cursor moves are made in those rows.
EntryEcho::Place EntryEcho::physical(Place logical) const {
  const int folds = (Screen::width + terminal_width_ - 1) / terminal_width_;
  int column = logical.column;
  // Just after the last character of a full line the cursor stands past it.
  if (column == Screen::width && Screen::width % terminal_width_ == 0) column -= 1;
  return {logical.row * folds + column / terminal_width_, column % terminal_width_};
}

void EntryEcho::move_to(Place target) {
  if (target.row == at_.row && target.column == at_.column) return;
  const Place from = physical(at_);
  const Place to = physical(target);
  screen_.write_control("\r");
  if (to.row < from.row) {
    screen_.write_control("\x1b[" + std::to_string(from.row - to.row) + "A");
  }
  // Line feeds rather than cursor-down: they scroll when the entry has just
  // grown onto a new line at the bottom of the window.
  for (int r = from.row; r < to.row; ++r) screen_.write_control("\n");
  if (to.column > 0) screen_.write_control("\x1b[" + std::to_string(to.column) + "C");
  at_ = target;
}

void EntryEcho::write(char c) {
  if (at_.column >= Screen::width) {
    screen_.write_control("\r\n");
    ++at_.row;
    at_.column = 0;
  }
  screen_.write_control(std::string_view(&c, 1));
  ++at_.column;
  // A narrow terminal would fold here only when the next character comes;
  // folding now keeps the cursor where the moves above expect it.
  if (at_.column < Screen::width && at_.column % terminal_width_ == 0) {
    screen_.write_control("\r\n");
  }
}

void EntryEcho::show(const EntryLine& line) {
  const std::string& text = line.text;
  std::size_t first = 0;
  while (first < text.size() && first < shown_.size() && text[first] == shown_[first]) ++first;
  std::size_t drawn = std::max(text.size(), shown_.size());
  if (first < drawn) {
    move_to(place(first, true));
    for (std::size_t i = first; i < drawn; ++i) write(i < text.size() ? visible(text[i]) : ' ');
  }
  shown_ = text;
  cursor_ = line.cursor;
  move_to(place(line.cursor, line.cursor == text.size()));
}

void EntryEcho::finish(std::size_t index) {
  move_to(place(index, index == shown_.size()));
  screen_.set_column(at_.column);
  if (screen_.width_follower() == this) screen_.set_width_follower(nullptr);
}

// The terminal keeps its rows as they were, so the entry's first line is as
// many rows above the cursor as before. From there the entry is drawn again
// in the new width, over whatever the old folding left below it.
void EntryEcho::terminal_resized(int columns) {
  const int rows_above = physical(at_).row;
  screen_.write_control("\r");
  if (rows_above > 0) screen_.write_control("\x1b[" + std::to_string(rows_above) + "A");
  terminal_width_ = std::clamp(columns, 1, Screen::width);
  at_ = {0, 0};
  move_to(place(0, shown_.empty()));
  screen_.write_control("\x1b[J");
  EntryLine line{std::move(shown_), cursor_, false};
  shown_.clear();
  show(line);
}

}  // namespace breltomi::console
