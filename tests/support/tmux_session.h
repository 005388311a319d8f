#pragma once
// A program run in a private tmux server, a terminal that folds its rows anew
// when its width changes (as most desktop terminals do), for tests that read
// what it shows.

#include <string>
#include <vector>

#include "support/rendered_screen.h"
#include "support/sandbox.h"

namespace breltomi::tests {

class TmuxSession {
 public:
  // Runs `program` in `directory` in a window of `rows` x `columns`.
  TmuxSession(const std::string& program, const std::string& directory, int rows, int columns);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Whether the server started; why not in problem().
  bool ready() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

  // Types `text` as it stands (no key names).
  void type(const std::string& text);
  // Types a key by tmux's name for it ("Home", "C-t").
  void key(const std::string& name);
  void resize(int rows, int columns);
  // The visible rows, trailing blanks removed.
  std::vector<std::string> rows();
  CursorPosition cursor();
  // Waits up to 10 s for a row holding `text`.
  bool wait_for_text(const std::string& text);

 private:
  std::string tmux(const std::vector<std::string>& arguments);

  ScopedTempDir directory_;
  std::string socket_;
  std::string problem_;
};

}  // namespace breltomi::tests
