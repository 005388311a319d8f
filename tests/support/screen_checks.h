#pragma once
// Helpers of the whole-run screen tests: windows, typing, the lines of a
// redirected run and the check that a rendered screen shows them.

#include <string>
#include <vector>

#include "support/pty_session.h"

namespace breltomi::tests {

PtyOptions window(int rows, int columns, const std::string& directory);

// The lines of a redirected run's output (CR LF ends a line).
std::vector<std::string> lines_of(const std::string& output);

std::string trimmed(std::string s);

// Each entry followed by Enter.
void type_entries(PtySession& session, const std::vector<std::string>& entries);

// Text-window rows of the screen must be the last lines of the redirected run:
// the same bytes, laid out on 80-column lines.
void expect_screen_shows_transcript(const PtySession& session, const std::string& transcript,
                                    int window_rows);

}  // namespace breltomi::tests
