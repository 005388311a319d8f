/*
 * Runs the whole dialogue from the cleared screen to the end of the program. The nine numbers
 * typed in go into one RunState, which is then handed to the eigenvalue, eigenvector and norm
 * steps in turn, so the order of the calls in run_program matters. Between them come the tunes and
 * two counting delays, and after them a chart on the screen and the matrix in E.TXT. Nothing here
 * catches an exception, so one thrown in any step skips all the steps after it.
 */
#include "app/run_program.h"

#include <array>
#include <string_view>

#include "app/tunes.h"
#include "console/channels.h"
#include "console/console.h"
#include "console/input.h"
#include "console/key_poll.h"
#include "console/print.h"
#include "console/run_end.h"
#include "music/music.h"
#include "numerics/eigenvalues.h"
#include "numerics/eigenvectors.h"
#include "numerics/norms.h"

namespace breltomi::app {

using console::Console;
using console::PrintSep;
using console::PrintTarget;
using text::Precision;

namespace {

constexpr Precision dbl = Precision::double_;

// One question of the dialogue and the matrix element its answer goes to; row and column count
// from 1.
struct Entry {
  std::string_view prompt;
  int row;
  int column;
};

// The order here is the order of asking, and each prompt must name the same element as its row and
// column. The startup benchmark stops its clock on " 1,1? ", so the first prompt has to stay as it
// is for that search to succeed.
constexpr std::array<Entry, 9> entries{{
    {" 1,1", 1, 1},
    {" 1,2", 1, 2},
    {" 1,3", 1, 3},
    {" 2,1", 2, 1},
    {" 2,2", 2, 2},
    {" 2,3", 2, 3},
    {" 3,1", 3, 1},
    {" 3,2", 3, 2},
    {" 3,3", 3, 3},
}};

// One matrix row in print zones: comma, comma, end of line.
void print_row_in_zones(Console& c, PrintTarget target, const Matrix3& m, int row) {
  console::print_number(c, target, m(row, 1), dbl, PrintSep::comma);
  console::print_number(c, target, m(row, 2), dbl, PrintSep::comma);
  console::print_number(c, target, m(row, 3), dbl, PrintSep::end_of_line);
}

}  // namespace

void read_matrix(Console& c, RunState& state) {
  for (const Entry& e : entries) {
    // True for columns 1 and 2, false for column 3, so the flag changes once per matrix row.
    const bool stay_on_line = e.column != 3;
    state.input_matrix(e.row, e.column) = console::input_number(c, e.prompt, true, stay_on_line);
  }
}

void echo_matrix(Console& c, const RunState& state) {
  for (int row = 1; row <= 3; ++row) {
    print_row_in_zones(c, PrintTarget::screen, state.input_matrix, row);
  }
}

// Counts to 8000 in single precision; reads no clock. The counter lives in the
// run's record so that the work cannot be optimised away. What was printed is
// on the screen before the delay starts.
void busy_delay(Console& c, float& counter) {
  c.screen.flush();
  // Through the volatile pointer every read and write of the counter must really happen. It goes
  // from 1 to 8001 in 8000 additions, each exact because a float holds whole numbers this small
  // without rounding.
  volatile float* count = &counter;
  *count = 1.0f;
  while (*count <= 8000.0f) *count = *count + 1.0f;
}

// The semicolon after each row label lets the matrix values follow it on the same line; the last
// value of a row ends that line.
void print_chart(Console& c, const RunState& state) {
  const Matrix3& m = state.input_matrix;
  const PrintTarget screen = PrintTarget::screen;
  console::print_text(c, screen, " 1                                 2", PrintSep::end_of_line);
  console::print_text(c, screen, " 3 4                     5 6 7 8 910   ", PrintSep::semicolon);
  console::print_number(c, screen, m(1, 1), dbl, PrintSep::semicolon);
  console::print_number(c, screen, m(1, 2), dbl, PrintSep::semicolon);
  console::print_number(c, screen, m(1, 3), dbl, PrintSep::semicolon);
  // A constant fourth value, not a matrix element, so the first row's line ends here and not after
  // m(1, 3).
  console::print_number(c, screen, 0.0, dbl, PrintSep::end_of_line);
  console::print_text(c, screen, "1112                    131415161718   ", PrintSep::semicolon);
  console::print_number(c, screen, m(2, 1), dbl, PrintSep::semicolon);
  console::print_number(c, screen, m(2, 2), dbl, PrintSep::semicolon);
  console::print_number(c, screen, m(2, 3), dbl, PrintSep::end_of_line);
  console::print_text(c, screen, "192021222324252627282930313233343536   ", PrintSep::semicolon);
  console::print_number(c, screen, m(3, 1), dbl, PrintSep::semicolon);
  console::print_number(c, screen, m(3, 2), dbl, PrintSep::semicolon);
  console::print_number(c, screen, m(3, 3), dbl, PrintSep::end_of_line);
  console::print_text(c, screen, "373839404142434445464748495051525354", PrintSep::end_of_line);
  console::print_text(c, screen, "555671727374757677787980818283848586", PrintSep::end_of_line);
  console::print_text(c, screen, "8788103", PrintSep::end_of_line);
  console::print_text(c, screen, "    5758596061626364656667686970", PrintSep::end_of_line);
  console::print_text(c, screen, "    8990919293949596979899100101102   PRESS A KEY TO CONTINUE",
                      PrintSep::end_of_line);
}

void write_e_txt(Console& c, const RunState& state) {
  // The channel number must agree in the open, select and close calls and with
  // PrintTarget::channel_2 below.
  console::open_output_file(c, "E.TXT", 2);
  for (int row = 1; row <= 3; ++row) {
    console::select_output_file(c, 2);
    print_row_in_zones(c, PrintTarget::channel_2, state.input_matrix, row);
  }
  console::close_output_file(c, 2);
}

void run_program(Console& c, music::Music& music) {
  RunState state;
  console::clear_screen(c);                                                   // 1
  console::print_text(c, PrintTarget::screen, "Input 3x3 matrix row by row",  // 2
                      PrintSep::end_of_line);
  read_matrix(c, state);                    // 3
  echo_matrix(c, state);                    // 4
  music.play(first_tune);                   // 5
  busy_delay(c, state.delay_count_1);       // 6
  numerics::compute_eigenvalues(c, state);  // 7
  music.play(second_tune);                  // 8
  music.play(third_tune);
  busy_delay(c, state.delay_count_2);                                 // 9
  numerics::compute_eigenvectors(c, state);                           // 10
  numerics::compute_norms_and_inverse(c, state);                      // 11
  print_chart(c, state);                                              // 12
  write_e_txt(c, state);                                              // 13
  while (console::poll_key(c).empty()) console::wait_for_key(c, -1);  // 14
  console::end_program();                                             // 15
}

}  // namespace breltomi::app
