#include "support/screen_checks.h"

#include <gtest/gtest.h>

namespace breltomi::tests {

PtyOptions window(int rows, int columns, const std::string& directory) {
  PtyOptions options;
  options.rows = rows;
  options.columns = columns;
  options.working_directory = directory;
  return options;
}

std::vector<std::string> lines_of(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output.compare(i, 2, "\r\n") == 0) {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line += output[i];
    }
  }
  lines.push_back(line);
  return lines;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void type_entries(PtySession& session, const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    session.send(e);
    session.send("\r");
  }
}

void expect_screen_shows_transcript(const PtySession& session, const std::string& transcript,
                                    int window_rows) {
  const std::vector<std::string> lines = lines_of(transcript);
  const int count = static_cast<int>(lines.size());
  // A run longer than the window has scrolled: the window shows its last lines,
  // the cursor on an empty row at the bottom. A shorter one starts at the top.
  const int first = count > window_rows ? count - window_rows : 0;
  for (int row = 0; row < window_rows; ++row) {
    const int line = first + row;
    EXPECT_EQ(session.row(row), line < count ? trimmed(lines[static_cast<std::size_t>(line)]) : "")
        << "row " << row << "\n"
        << session.screen();
  }
}

}  // namespace breltomi::tests
