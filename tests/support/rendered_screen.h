#pragma once
// A terminal emulator (libvterm) that renders bytes as a terminal would show
// them, for tests that read the screen: rows, the cursor, a new size. It does
// not fold its rows anew when its width changes.

#include <iosfwd>
#include <string>
#include <string_view>

struct VTerm;

namespace breltomi::tests {

struct CursorPosition {
  int row = 0;  // from 0
  int column = 0;
  bool operator==(const CursorPosition&) const = default;
};
void PrintTo(const CursorPosition& position, std::ostream* out);

class RenderedScreen {
 public:
  RenderedScreen(int rows, int columns, bool utf8 = true);
  ~RenderedScreen();
  RenderedScreen(const RenderedScreen&) = delete;
  RenderedScreen& operator=(const RenderedScreen&) = delete;

  void write(std::string_view bytes);
  // What the emulator answered to queries in the bytes since the last call.
  std::string take_replies();
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  // A row (from 0), trailing blanks removed; full_row keeps them.
  std::string row(int index) const;
  std::string full_row(int index) const;
  // The index of the first row containing `text` (blanks at its end count), or -1.
  int find_row(std::string_view text) const;
  // All rows, one per line, for failure messages.
  std::string text() const;
  CursorPosition cursor() const;

 private:
  static void on_reply(const char* bytes, std::size_t length, void* self);

  VTerm* vterm_;
  int rows_;
  int columns_;
  std::string replies_;
};

}  // namespace breltomi::tests
