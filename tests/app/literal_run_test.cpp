// Whole runs compared with screens and files kept as literal bytes in
// runs/<case>/, made by the program's own wiring on a simulated tick
// (support/simulated_program.h); the binary's runs are compared with the same
// bytes in binary_run_test.cpp. Every number on those screens is also
// checked against long double Eigen, so a kept screen that was taken from a
// faulty run fails as well.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kept_runs.h"
#include "reference.h"
#include "support/sandbox.h"
#include "support/simulated_program.h"

namespace breltomi::tests {
namespace {

// Agreement asked of every printed number, in units of its 16th digit.
constexpr long double units_allowed = 4;

// The reference needs a long double wider than the double it checks: where
// long double is double (32-bit Arm and MIPS) it is no more exact than the
// printed digits, and with POWER's pair of doubles (106 digits) Eigen's
// eigenvalue iteration does not converge.
constexpr int long_double_digits = std::numeric_limits<long double>::digits;
constexpr int double_digits = std::numeric_limits<double>::digits;
constexpr bool reference_is_exact_enough =
    (long_double_digits > double_digits) && long_double_digits != 106;

struct LiteralCase {
  const char* name;
  std::array<long double, 9> matrix;  // row by row, as the dialogue reads it
};

void PrintTo(const LiteralCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<std::string> lines_of(const std::string& screen) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = screen.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(screen.substr(start, end - start));
  }
  return lines;
}

// The numbers of a printed line, read back in long double (D exponents too).
std::vector<long double> numbers_in(std::string line) {
  for (char& c : line) {
    if (c == 'D') c = 'E';
  }
  std::istringstream words(line);
  std::vector<long double> numbers;
  for (std::string word; words >> word;) numbers.push_back(std::strtold(word.c_str(), nullptr));
  return numbers;
}

// The line `offset` lines after `heading`, which must be on the screen.
std::string line_after(const std::vector<std::string>& lines, const std::string& heading,
                       std::size_t offset) {
  const auto at = std::find(lines.begin(), lines.end(), heading);
  if (at == lines.end() || lines.end() - at <= static_cast<std::ptrdiff_t>(offset)) {
    ADD_FAILURE() << "no \"" << heading << "\" with " << offset << " lines after it";
    return {};
  }
  return *(at + static_cast<std::ptrdiff_t>(offset));
}

std::vector<long double> numbers_after(const std::vector<std::string>& lines,
                                       const std::string& heading, std::size_t offset,
                                       std::size_t count) {
  std::vector<long double> numbers = numbers_in(line_after(lines, heading, offset));
  EXPECT_EQ(numbers.size(), count) << heading << " + " << offset;
  numbers.resize(count);
  return numbers;
}

void expect_close(long double printed, long double reference, long double scale,
                  const std::string& what) {
  EXPECT_LE(units_off(printed, reference, scale), units_allowed)
      << what << ": printed " << static_cast<double>(printed) << ", reference "
      << static_cast<double>(reference);
}

// Checks every number of `screen` against the long double computation for `a`.
void expect_numbers_of(const std::string& screen, const MatrixL& a) {
  const std::vector<std::string> lines = lines_of(screen);

  // Eigenvalues: the tidied reference values, in the printed order. Without a
  // merged pair that order comes from the iteration, so each printed value is
  // paired with the nearest reference value.
  const std::vector<long double> values = numbers_after(lines, "EIGENVALUES ARE", 1, 3);
  std::array<long double, 3> reference = tidied_eigenvalues(a);
  if (reference[1] != reference[2]) {
    for (std::size_t i = 0; i < 3; ++i) {
      const auto nearest =
          std::min_element(reference.begin() + static_cast<std::ptrdiff_t>(i), reference.end(),
                           [&](long double x, long double y) {
                             return std::fabs(x - values[i]) < std::fabs(y - values[i]);
                           });
      std::iter_swap(reference.begin() + static_cast<std::ptrdiff_t>(i), nearest);
    }
  }
  for (std::size_t i = 0; i < 3; ++i) {
    expect_close(values[i], reference[i], reference[i], "eigenvalue " + std::to_string(i + 1));
  }

  // Eigenvectors: column p for eigenvalue p. Their scale rests on the last
  // digits of the eigenvalue, so each column is compared with its third entry
  // taken as 1.
  const std::string vectors_heading = "EIGENVECTORS BY COLUMN AND EIGENVALUE";
  MatrixL printed_vectors;
  for (int row = 0; row < 3; ++row) {
    const std::vector<long double> entries =
        numbers_after(lines, vectors_heading, static_cast<std::size_t>(row) + 1, 3);
    for (int column = 0; column < 3; ++column) {
      printed_vectors(row, column) = entries[static_cast<std::size_t>(column)];
    }
  }
  for (int p = 0; p < 3; ++p) {
    const VectorL expected = augmented_eigenvector(a, reference[static_cast<std::size_t>(p)]);
    const VectorL unit_third = expected / expected(2);
    const VectorL printed = printed_vectors.col(p) / printed_vectors(2, p);
    const long double scale = unit_third.cwiseAbs().maxCoeff();
    for (int row = 0; row < 3; ++row) {
      expect_close(printed(row), unit_third(row), scale,
                   "eigenvector " + std::to_string(p + 1) + " entry " + std::to_string(row + 1));
    }
    EXPECT_NEAR(static_cast<double>(printed_vectors(2, p)), static_cast<double>(expected(2)), 1e-12)
        << "third entry of eigenvector " << p + 1;
  }

  // The norms and the inverse, from the eigenvectors as printed.
  const std::string norm_heading = "FROBENIUS NORM OF EIGENVECTORS";
  const long double norm = frobenius(printed_vectors);
  expect_close(numbers_after(lines, norm_heading, 1, 1)[0], norm, norm, "norm of eigenvectors");

  const MatrixL inverse = inverse_of_augmented(printed_vectors);
  const std::vector<long double> third_row = numbers_after(lines, norm_heading, 2, 3);
  const long double row_scale = inverse.row(2).cwiseAbs().maxCoeff();
  for (int j = 0; j < 3; ++j) {
    expect_close(third_row[static_cast<std::size_t>(j)], inverse(2, j), row_scale,
                 "inverse entry (3," + std::to_string(j + 1) + ")");
    const int digit_value = static_cast<int>(nearest_even(10 * inverse(2, j)));
    EXPECT_EQ(line_after(lines, norm_heading, 3 + static_cast<std::size_t>(j)),
              digit_line(digit_value))
        << "digit line of " << digit_value;
  }

  const long double inverse_norm = frobenius(inverse);
  const std::vector<long double> norms = numbers_after(
      lines, "FROBENIUS NORM OF INVERSE TRANSVERSE EIGENVECTORS +1 TO 3,3 & /4.5 &/1.81", 1, 3);
  expect_close(norms[0], inverse_norm, inverse_norm, "norm of the inverse");
  expect_close(norms[1], inverse_norm / 4.5L, inverse_norm / 4.5L, "norm / 4.5");
  const long double by_1_81 = inverse_norm / static_cast<long double>(1.81f);
  expect_close(norms[2], by_1_81, by_1_81, "norm / 1.81");
}

MatrixL matrix_of(const LiteralCase& c) {
  MatrixL a;
  for (int i = 0; i < 9; ++i) a(i / 3, i % 3) = c.matrix[static_cast<std::size_t>(i)];
  return a;
}

class LiteralRun : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralRun, KeptScreenAgreesWithLongDoubleEigen) {
  if (!reference_is_exact_enough) GTEST_SKIP() << "long double is no wider than double here";
  const std::string screen = kept_run(GetParam().name, "screen");
  ASSERT_FALSE(screen.empty());
  expect_numbers_of(screen, matrix_of(GetParam()));
}

// A run of the kept keys prints the kept screen and writes the kept file;
// what it printed goes to `printed` when given.
void expect_kept_bytes(const std::string& name, std::string* printed = nullptr) {
  ScopedTempDir dir;
  const RedirectedRun run = run_simulated(kept_run(name, "keys"), dir.path());
  if (printed != nullptr) *printed = run.output;
  ASSERT_EQ(run.status, ExitStatus::exited_with(0)) << (run.timed_out ? "(timeout)" : "");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, kept_run(name, "screen"));
  EXPECT_EQ(file_bytes(dir.path() + "/E.TXT"), kept_run(name, "E.TXT"));
}

TEST_P(LiteralRun, PrintsTheKeptScreenAndFile) {
  std::string printed;
  expect_kept_bytes(GetParam().name, &printed);
  // Say which number went wrong, if one did.
  if (reference_is_exact_enough) expect_numbers_of(printed, matrix_of(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    NonSymmetric, LiteralRun,
    ::testing::Values(
        // Eigenvalues -3, 2 and 5.
        LiteralCase{"negative_eigenvalue", {-.5, 6, -8.5, -2.5, -1, .5, -2.5, -6, 5.5}},
        // Eigenvalues 3, .5 and -4; the entry 1/2 is refused and typed again as .5.
        LiteralCase{"rejected_entry", {5.5, -2.5, -2.5, -4.5, .5, 4.5, 9.5, -2.5, -6.5}},
        // Eigenvalues 1.75, 2.25 and 7: the iteration leaves 1.75 and 2.25 first
        // and second, so only those two round alike and become 2 and 2.
        LiteralCase{"tidied_eigenvalues", {-3.5, .5, -11, 5.25, 2, 10.25, 5.25, -.25, 12.5}}),
    [](const ::testing::TestParamInfo<LiteralCase>& param_info) { return param_info.param.name; });

// The runs that the screens at a terminal are compared with (screen_test.cpp,
// live_screen_test.cpp), whose numbers the phases' own tests and WholeRun
// check: a symmetric tridiagonal matrix, and one with entries of a third
// whose first chart row is too long for its line.
class KeptRun : public ::testing::TestWithParam<std::string> {};

TEST_P(KeptRun, PrintsTheKeptScreenAndFile) {
  expect_kept_bytes(GetParam());
}

INSTANTIATE_TEST_SUITE_P(ForTerminals, KeptRun, ::testing::Values("tridiagonal", "thirds"),
                         [](const auto& param_info) { return param_info.param; });

}  // namespace
}  // namespace breltomi::tests
