#pragma once
// The entry being edited as a terminal shows it.

#include <cstddef>
#include <string>

#include "console/screen.h"
#include "text/entry_line.h"

namespace breltomi::console {

// Shows an entry on a terminal while it is edited. The entry starts at the
// screen's column when the echo is made; it may run over several lines of 80
// columns. Only what changed is redrawn, with relative cursor moves, so the
// entry does not need to know the row it is on. Until finish() it follows the
// terminal's width: a new width draws the whole entry again, folded anew.
class EntryEcho final : public WidthFollower {
 public:
  explicit EntryEcho(Screen& screen);
  ~EntryEcho();
  EntryEcho(const EntryEcho&) = delete;
  EntryEcho& operator=(const EntryEcho&) = delete;

  // Redraws what differs from what is shown and puts the cursor at line.cursor.
  void show(const text::EntryLine& line);
  // Leaves the cursor at `index` and hands the position over to the screen:
  // the next output goes there.
  void finish(std::size_t index);

  void terminal_resized(int columns) override;

 private:
  struct Place {
    int row;     // screen lines below the line the entry started on
    int column;  // 0 to 80; 80 only after the last character of a full line
  };
  // Where the character at `index` goes. At the end of the text, a position
  // just after a full line is column 80 of that line, as for printed text.
  Place place(std::size_t index, bool at_end) const;
  // Rows and column on the terminal, which folds a line longer than its width.
  Place physical(Place logical) const;
  void move_to(Place target);
  void write(char c);

  Screen& screen_;
  int start_;
  int terminal_width_;
  std::string shown_;
  std::size_t cursor_ = 0;
  Place at_;
};

}  // namespace breltomi::console
