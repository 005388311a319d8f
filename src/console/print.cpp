/*
 * Prints one item at a time to the screen or to channel 2, with the same layout steps for both.
 * The value becomes text, a sink is chosen for the target, and the item is written between an
 * optional line break and the action of its separator. The column is kept by the screen or the
 * file record, so items continue a line although each call builds a new sink.
 */
#include "console/print.h"

#include <optional>
#include <string>

#include "console/console.h"
#include "console/errors.h"
#include "text/print_layout.h"

namespace breltomi::console {

namespace {

// One target behind the same three moves: its column, characters, end of line.
class Sink {
 public:
  virtual std::optional<int> width() const = 0;
  virtual int column() const = 0;
  virtual void put(std::string_view text) = 0;
  virtual void end_of_line() = 0;

 protected:
  ~Sink() = default;
};

class ScreenSink final : public Sink {
 public:
  explicit ScreenSink(Screen& screen) : screen_(screen) {}
  std::optional<int> width() const override { return Screen::width; }
  int column() const override { return screen_.column(); }
  void put(std::string_view text) override { screen_.put(text); }
  void end_of_line() override { screen_.end_of_line(); }

 private:
  Screen& screen_;
};

class FileSink final : public Sink {
 public:
  FileSink(platform::FileSystem& files, OutputFile& file) : files_(files), file_(file) {}
  std::optional<int> width() const override { return std::nullopt; }
  int column() const override { return file_.column; }
  void put(std::string_view text) override {
    for (char c : text) write_output_byte(files_, file_, c);
  }
  void end_of_line() override {
    // CR sets the record's column to 0; LF, being below code 32, leaves it there.
    write_output_byte(files_, file_, '\r');
    write_output_byte(files_, file_, '\n');
  }

 private:
  platform::FileSystem& files_;
  OutputFile& file_;
};

void print_item(Sink& sink, std::string_view item, PrintSep sep) {
  if (text::item_needs_new_line(sink.width(), sink.column(), static_cast<int>(item.size()))) {
    sink.end_of_line();
  }
  sink.put(item);
  switch (sep) {
    case PrintSep::semicolon:
      break;
    case PrintSep::comma: {
      // Asked only after the item is written, because the move starts from the column where the
      // item ended.
      const text::ZoneMove move = text::zone_move(sink.width(), sink.column());
      if (move.new_line) sink.end_of_line();
      sink.put(std::string(static_cast<std::size_t>(move.blanks), ' '));
      break;
    }
    case PrintSep::end_of_line:
      sink.end_of_line();
      break;
  }
}

void print_item(Console& console, PrintTarget target, std::string_view item, PrintSep sep) {
  if (target == PrintTarget::screen) {
    ScreenSink sink(console.screen);
    print_item(sink, item, sep);
    return;
  }
  // Checked here because an empty item with a semicolon writes no byte and would never reach the
  // check in write_output_byte.
  if (!console.channel_2.open) fatal_error(ErrorCode::bad_file_name_or_number);
  FileSink sink(console.files, console.channel_2);
  print_item(sink, item, sep);
}

}  // namespace

void print_text(Console& console, PrintTarget target, std::string_view text, PrintSep sep) {
  print_item(console, target, text, sep);
}

void print_number(Console& console, PrintTarget target, double value, text::Precision precision,
                  PrintSep sep) {
  // The trailing blank belongs to the item and counts in its size: 5 becomes " 5 ", three columns.
  print_item(console, target, text::number_to_text(value, precision) + ' ', sep);
}

}  // namespace breltomi::console
