#pragma once
// The entry being edited as a terminal shows it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/screen.h"
#include "text/entry_line.h"

namespace breltomi::console {

// Shows an entry on a terminal while it is edited. The entry starts at the
// screen's column when the echo is made; it may run over several lines of 80
// columns. Only what changed is redrawn, with relative cursor moves made in
// the terminal's present width, so the entry does not need to know the row it
// is on; what it writes goes into the screen's cells too, so that a repaint
// after a resize or a stop shows it.
class EntryEcho {
 public:
  explicit EntryEcho(Screen& screen);
  EntryEcho(const EntryEcho&) = delete;
  EntryEcho& operator=(const EntryEcho&) = delete;

  // Redraws what differs from what is shown and puts the cursor at line.cursor.
  void show(const text::EntryLine& line);
  // Leaves the cursor at `index`; the next output goes there.
  void finish(std::size_t index);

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
  std::int64_t start_line_;
  int start_;
  std::string shown_;
  Place at_;
};

}  // namespace breltomi::console
