/*
 * Drives a program inside a tmux server of its own and reads back what the terminal shows. Each
 * action is one run of the tmux client through tmux(), which names the private socket and keeps
 * the first failure in problem_. The constructor starts a detached session called "run", the
 * target of the later commands, and waits until something is drawn; the destructor ends the
 * server.
 */
#include "support/tmux_session.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "support/child_process.h"

namespace breltomi::tests {

TmuxSession::TmuxSession(const std::string& program, const std::string& directory, int rows,
                         int columns)
    : socket_(directory_.path() + "/socket") {
  // exec puts the program in the shell's place, so the pane's process is the program itself.
  const std::string command = "cd '" + directory + "' && exec '" + program + "'";
  tmux({"new-session", "-d", "-s", "run", "-x", std::to_string(columns), "-y", std::to_string(rows),
        command});
  if (!wait_for_text("")) problem_ = "tmux did not start";
}

TmuxSession::~TmuxSession() {
  tmux({"kill-server"});
}

std::string TmuxSession::tmux(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The server and its programs start with a terminal type of their own.
  ChildOptions options;
  options.environment = {{"TMUX", ""}};
  const RedirectedRun run = run_to_end(argv, {}, options, std::chrono::seconds(10));
  // A later failure does not hide the first, and kill-server may fail because the server can
  // already be gone.
  if (run.status != ExitStatus::exited_with(0) && problem_.empty() &&
      arguments[0] != "kill-server") {
    problem_ = "tmux " + arguments[0] + ": " + run.errors;
  }
  return run.output;
}

void TmuxSession::type(const std::string& text) {
  tmux({"send-keys", "-t", "run", "-l", text});
}

void TmuxSession::key(const std::string& name) {
  tmux({"send-keys", "-t", "run", name});
}

void TmuxSession::resize(int rows, int columns) {
  tmux({"resize-window", "-t", "run", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::vector<std::string> TmuxSession::rows() {
  std::vector<std::string> rows;
  std::istringstream lines(tmux({"capture-pane", "-t", "run", "-p"}));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t end = line.find_last_not_of(' ');
    // A row of blanks alone gives npos and becomes empty, but it stays in the list so that indices
    // match screen rows.
    line.erase(end == std::string::npos ? 0 : end + 1);
    rows.push_back(line);
  }
  return rows;
}

CursorPosition TmuxSession::cursor() {
  std::istringstream place(tmux({"display-message", "-t", "run", "-p", "#{cursor_y} #{cursor_x}"}));
  CursorPosition cursor;
  place >> cursor.row >> cursor.column;
  return cursor;
}

bool TmuxSession::wait_for_text(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& row : rows()) {
      // Every row contains the empty text, so for it the row must hold something: a blank screen
      // does not count.
      if (row.find(text) != std::string::npos && (!text.empty() || !row.empty())) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace breltomi::tests
