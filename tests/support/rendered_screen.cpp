/*
 * Feeds bytes to libvterm and reads its cells back as UTF-8 text. Input enters through write;
 * answers to queries come back through on_reply into a buffer that take_replies hands over and
 * empties. The text readers all rest on full_row: row trims it, find_row searches it untrimmed,
 * and text joins the trimmed rows. The size is kept here as well as in libvterm, so resize must
 * change both.
 */
#include "support/rendered_screen.h"

#include <vterm.h>

#include <cstdint>
#include <ostream>

namespace breltomi::tests {
namespace {

// Picks one to four bytes by the size of `c`. U+2588, for example, takes three: E2 from its top 4
// bits, then 96 and 88 from 6 bits each.
void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void PrintTo(const CursorPosition& p, std::ostream* out) {
  *out << "{row " << p.row << ", column " << p.column << "}";
}

RenderedScreen::RenderedScreen(int rows, int columns, bool utf8)
    : vterm_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  vterm_set_utf8(vterm_, utf8 ? 1 : 0);
  // libvterm keeps this address for its later replies, so the object must stay where it is.
  vterm_output_set_callback(vterm_, &RenderedScreen::on_reply, this);
  vterm_screen_reset(vterm_obtain_screen(vterm_), 1);
}

RenderedScreen::~RenderedScreen() {
  vterm_free(vterm_);
}

void RenderedScreen::on_reply(const char* bytes, std::size_t length, void* self) {
  static_cast<RenderedScreen*>(self)->replies_.append(bytes, length);
}

void RenderedScreen::write(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

std::string RenderedScreen::take_replies() {
  std::string replies;
  replies.swap(replies_);
  return replies;
}

void RenderedScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

std::string RenderedScreen::row(int index) const {
  std::string text = full_row(index);
  // A row of blanks only gives npos and is erased whole.
  const std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string RenderedScreen::full_row(int index) const {
  std::string text;
  if (index < 0 || index >= rows_) return text;
  VTermScreen* screen = vterm_obtain_screen(vterm_);
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{index, column}, &cell);
    // A cell nothing was written to holds no character; a blank in its place keeps later text in
    // its column.
    if (cell.chars[0] == 0) {
      text += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        append_utf8(text, cell.chars[i]);
      }
    }
    // A character two cells wide at column 4 also fills column 5, so the loop goes on at 6 and the
    // text holds it once.
    if (cell.width > 1) column += cell.width - 1;
  }
  return text;
}

int RenderedScreen::find_row(std::string_view text) const {
  for (int r = 0; r < rows_; ++r) {
    if (full_row(r).find(text) != std::string::npos) return r;
  }
  return -1;
}

std::string RenderedScreen::text() const {
  std::string all;
  for (int r = 0; r < rows_; ++r) all += row(r) + "\n";
  return all;
}

CursorPosition RenderedScreen::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row, position.col};
}

}  // namespace breltomi::tests
