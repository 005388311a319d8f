/*
 * Feeds eigenvector entries to the step that prints their Frobenius norm, inverts their matrix
 * after adding 1 at (3,3), and prints the third row of the result. Ten times each entry of that
 * row, rounded to an integer, is then printed in binary, followed by the norm of the inverse and
 * two quotients. The tests set the entries directly or let the eigenvalue and eigenvector steps
 * fill them, in that order. The failure cases also check how much was printed before the run
 * ended.
 */
#include "numerics/norms.h"

#include <cmath>

#include "numerics/eigenvalues.h"
#include "numerics/eigenvectors.h"
#include "run_fixture.h"

namespace breltomi::numerics {
namespace {

class Norms : public tests::RunFixture {
 protected:
  void set_entries(std::array<double, 9> entries) { state.eigenvector_entries.cells = entries; }
};

TEST_F(Norms, EigenvectorsOfTheTridiagonalMatrix) {
  const double r2 = std::sqrt(2.0);
  // The entries fill the matrix row by row. Their squares add up to 4 + 2 + 4 = 10, and with the
  // corner raised from 1 to 2 the determinant is -5 sqrt(2), about -7.071.
  set_entries({1, -r2, 1, -1, 0, 1, 1, r2, 1});
  compute_norms_and_inverse(console, state);

  EXPECT_EQ(state.eigenvector_square_sum, 10.0);
  EXPECT_EQ(state.work_single, 10.0f);
  EXPECT_NEAR(state.determinant, -7.0710678, 1e-7);
  EXPECT_NEAR(state.inverse_transverse(3, 1), 0.2, 1e-15);
  EXPECT_NEAR(state.inverse_transverse(3, 2), 0.2828427, 1e-7);
  EXPECT_NEAR(state.inverse_transverse(3, 3), 0.2, 1e-15);
  EXPECT_NEAR(state.inverse_norm, 0.9797959, 1e-7);

  const std::string out = printed();
  const std::string heading_1 = "FROBENIUS NORM OF EIGENVECTORS\n";
  const std::string heading_2 =
      "FROBENIUS NORM OF INVERSE TRANSVERSE EIGENVECTORS +1 TO 3,3 & /4.5 &/1.81\n";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(out.rfind(heading_1, 0), 0u) << out;
  EXPECT_NE(out.find("\n 3.16227766016838"), std::string::npos) << out;
  // Digit values 2, 3, 2.
  EXPECT_NE(out.find("\n 10 \n 11 \n 10 \n" + heading_2), std::string::npos) << out;
  // The second norm and its quotients by 4.5 and by the single 1.81.
  const std::string last = out.substr(out.find(heading_2) + heading_2.size());
  EXPECT_EQ(last.rfind(" .979795897113", 0), 0u) << last;
  EXPECT_NE(last.find(" .217732421580"), std::string::npos) << last;
  EXPECT_NE(last.find(" .5413237171"), std::string::npos) << last;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 8);
}

TEST_F(Norms, DigitValuesOfTheThirdRow) {
  // Entries (0, 0, x): the third row of the inverse is (0, 0, 1/(x + 1)),
  // so x chooses the last digit value; the first two are 0.
  struct Case {
    double x;
    double entry;  // the (3,3) entry of the inverse
    double digit;
    const char* last_line;
  };
  // The digit value is ten times the entry, rounded with ties to even. For 0.35 a product rounded
  // to double would be exactly 3.5 and go to 4; the expected 3 needs the product kept wide enough
  // to stay below the tie.
  const Case cases[] = {
      {3.0, 0.25, 2, " 10 \n"},           // 2.5 goes to the even neighbour
      {1 / 0.35 - 1, 0.35, 3, " 11 \n"},  // the double nearest 0.35 lies below it
      {30.0, 1 / 31.0, 0, " 0 \n"},       // below 0.05
      {-11.0, -0.1, -1, "1111111111111111\n"},
      {-5.0, -0.25, -2, "1111111111111110\n"},  // -2.5 to the even -2
  };
  for (const Case& c : cases) {
    state = RunState{};
    set_entries({1, 0, 0, 0, 1, 0, 0, 0, c.x});
    const std::string before = printed();
    compute_norms_and_inverse(console, state);
    const std::string out = printed().substr(before.size());
    EXPECT_EQ(state.inverse_transverse(3, 3), c.entry) << c.x;
    // Only magnitudes are compared, because printing a negative value leaves its magnitude in the
    // field.
    EXPECT_EQ(std::fabs(state.digit_value), std::fabs(c.digit)) << c.x;
    const std::string digits = " 0 \n 0 \n" + std::string(c.last_line) + "FROBENIUS";
    EXPECT_NE(out.find(digits), std::string::npos) << c.x << "\n" << out;
  }
}

TEST_F(Norms, ScaledEntryOutsideTheIntegerRangeEndsTheRunAfterTheEntries) {
  // The entry 4000 can still be printed, but ten times it is 40000, above the integer limit of
  // 32767.
  set_entries({1, 0, 0, 0, 1, 0, 0, 0, -1.0 + 1.0 / 4000.0});  // 1/(x + 1) = 4000
  EXPECT_TRUE(ends_run([&] { compute_norms_and_inverse(console, state); }));
  const std::string out = printed();
  EXPECT_NE(out.find("\n 0  0  4000"), std::string::npos) << out;
  EXPECT_NE(out.find("Overflow in module"), std::string::npos) << out;
}

TEST_F(Norms, SingularEigenvectorMatrixEndsTheRunAfterTheFirstNorm) {
  struct Case {
    std::array<double, 9> entries;
    const char* message;
  };
  // Adding 1 at (3,3) does not rescue either matrix. The first becomes (1, 2, 3), (1, 2, 3), (4,
  // 5, 7), whose C(1,1) is 2 * 7 - 3 * 5 = -1, a nonzero value over a zero determinant; the second
  // gives 0/0.
  const Case cases[] = {
      {{1, 2, 3, 1, 2, 3, 4, 5, 6}, "Division by zero in module"},  // rows 1 and 2 equal
      {{0, 0, 1, 0, 0, 1, 0, 0, 1}, "Overflow in module"},          // C(1,1) is 0 as well
  };
  for (const Case& c : cases) {
    state = RunState{};
    set_entries(c.entries);
    const std::string before = printed();
    EXPECT_TRUE(ends_run([&] { compute_norms_and_inverse(console, state); }));
    const std::string out = printed().substr(before.size());
    const std::size_t norm = out.find("FROBENIUS NORM OF EIGENVECTORS\n");
    const std::size_t report = out.find(c.message);
    ASSERT_NE(norm, std::string::npos) << out;
    ASSERT_NE(report, std::string::npos) << out;
    // The heading and the norm take two line ends, so three leave no room for the three digit
    // lines.
    EXPECT_EQ(std::count(out.begin(), out.begin() + report, '\n'), 3) << out;
  }
}

// diag(1, 2, 3): no product is ever formed, so all three eigenvalues are 0,
// every eigenvector is (0, 0, delta / (3 + delta)), about (0, 0, 0.1), and the
// matrix of eigenvectors is singular with C(1,1) = 0.
TEST_F(Norms, DiagonalMatrixFailsAfterItsFirstNorm) {
  state.input_matrix = rows({1, 0, 0, 0, 2, 0, 0, 0, 3});
  compute_eigenvalues(console, state);
  compute_eigenvectors(console, state);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(state.eigenvector_entries(3 * p + 1), 0.0);
    EXPECT_NEAR(state.eigenvector_entries(3 * p + 3), 0.1, 1e-8);
  }
  EXPECT_TRUE(ends_run([&] { compute_norms_and_inverse(console, state); }));
  const std::string out = printed();
  // Three entries of about 0.1 give the root of 0.03, about 0.1732.
  EXPECT_NE(out.find("FROBENIUS NORM OF EIGENVECTORS\n .1732050854026"), std::string::npos) << out;
  EXPECT_NE(out.find("Overflow in module"), std::string::npos) << out;
  EXPECT_EQ(out.find("FROBENIUS NORM OF INVERSE"), std::string::npos) << out;
}

}  // namespace
}  // namespace breltomi::numerics
