#include "numerics/eigenvalues.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <vector>

#include "run_fixture.h"

namespace breltomi::numerics {
namespace {

class Eigenvalues : public tests::RunFixture {
 protected:
  void run(std::array<double, 9> cells) {
    state.input_matrix = rows(cells);
    compute_eigenvalues(console, state);
  }
  std::array<double, 3> values() const {
    return {state.eigenvalue_1, state.eigenvalue_2, state.eigenvalue_3};
  }
};

TEST_F(Eigenvalues, TridiagonalStopsEarlyWithTheTrueValues) {
  run({2, 1, 0, 1, 3, 1, 0, 1, 4});
  EXPECT_EQ(state.iteration_count, 101.0);  // the vanishing test ended it
  const double root3 = std::sqrt(3.0);
  const std::array<double, 3> expected = {3 - root3, 3, 3 + root3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(values()[i] / expected[i], 1.0, 1e-12) << i;
  }
  EXPECT_EQ(state.work_matrix(1, 1), state.eigenvalue_1);
  EXPECT_EQ(state.work_matrix(3, 3), state.eigenvalue_3);
}

TEST_F(Eigenvalues, TriangularGivesItsDiagonalAfterOneProduct) {
  run({1, 2, 3, 0, 4, 5, 0, 0, 6});
  EXPECT_EQ(state.iteration_count, 101.0);
  EXPECT_EQ(state.triangular_factor.r33, 0.0);  // the second pass found it
  EXPECT_EQ(values(), (std::array<double, 3>{1, 4, 6}));
  EXPECT_EQ(printed(), "EIGENVALUES ARE\n 1             4             6 \n");
}

TEST_F(Eigenvalues, DiagonalVanishesInTheFirstPassAndLeavesZeros) {
  state.eigenvector_pass = 5;  // the preparation resets it
  run({1, 0, 0, 0, 2, 0, 0, 0, 3});
  EXPECT_EQ(state.iteration_count, 101.0);
  EXPECT_EQ(state.eigenvector_pass, 0.0);
  EXPECT_EQ(values(), (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(state.shift, 3.0);
  EXPECT_EQ(printed(), "EIGENVALUES ARE\n 0             0             0 \n");
}

// Step 8 takes B(1,1) in all three products instead of a dot product, so the
// iteration never lets the third column vanish and settles, after the 99
// passes, near but not on the true values (-0.90574, 0.19825, 16.70749).
TEST_F(Eigenvalues, FullMatrixRunsAllPassesAndMissesInTheFourthDigit) {
  run({1, 2, 3, 4, 5, 6, 7, 8, 10});
  EXPECT_EQ(state.iteration_count, 99.0);
  EXPECT_NEAR(state.eigenvalue_1, -0.90584, 5e-6);
  EXPECT_NEAR(state.eigenvalue_2, 0.19834, 5e-6);
  EXPECT_NEAR(state.eigenvalue_3, 16.70749, 5e-6);
  EXPECT_GT(std::fabs(state.eigenvalue_1 - -0.905741), 5e-5);
}

TEST_F(Eigenvalues, ZeroColumnEndsTheRunBeforeAnythingIsPrinted) {
  const std::array<double, 9> cases[] = {
      {3, 0, 0, 0, 2, 0, 0, 0, 3},  // column 1 of B is zero at step 5
      {1, 0, 0, 0, 3, 0, 0, 0, 3},  // column 2 of B is zero after step 9
  };
  std::vector<std::string> addresses;
  for (const auto& cells : cases) {
    const std::string before = printed();
    EXPECT_TRUE(ends_run([&] { run(cells); })) << cells[0];
    const std::string report = printed().substr(before.size());
    EXPECT_NE(report.find("Overflow in module"), std::string::npos) << report;
    EXPECT_EQ(report.find("EIGENVALUES ARE"), std::string::npos) << report;
    const std::size_t at = report.find(" at address ");
    ASSERT_NE(at, std::string::npos) << report;
    addresses.push_back(report.substr(at, report.find('\n', at) - at));
  }
  // Two different statements faulted, so the reports name two places.
  EXPECT_NE(addresses[0], addresses[1]);
}

// Eigen's solver gives the true eigenvalues. Where the third column vanishes
// early, the iteration has found them to near the double's precision; where it
// runs all 99 passes it stops short, by up to 1e-4 here.
TEST_F(Eigenvalues, AgreeWithAnIndependentSolver) {
  struct Case {
    std::array<double, 9> cells;
    double tolerance;
  };
  const Case cases[] = {
      {{2, 1, 0, 1, 3, 1, 0, 1, 4}, 1e-12}, {{4, 1, 2, 1, 5, 1, 2, 1, 9}, 1e-10},
      {{6, 2, 1, 2, 3, 1, 1, 1, 1}, 1e-10}, {{2, 0, 1, 1, 5, 0, 0, 1, 9}, 1e-9},
      {{1, 2, 3, 4, 5, 6, 7, 8, 10}, 2e-4},
  };
  for (const Case& c : cases) {
    state = RunState{};
    run(c.cells);
    Eigen::Matrix3d a;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) a(i, j) = c.cells[i * 3 + j];
    }
    Eigen::Vector3cd reference = a.eigenvalues();
    std::array<double, 3> truth{};
    for (int i = 0; i < 3; ++i) truth[i] = reference[i].real();
    std::array<double, 3> found = values();
    std::sort(truth.begin(), truth.end());
    std::sort(found.begin(), found.end());
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(found[i], truth[i], c.tolerance * std::max(1.0, std::fabs(truth[i])))
          << c.cells[0] << c.cells[1] << c.cells[2] << " value " << i;
    }
  }
}

// The printed digits of this matrix depend on the last bit of y log2|x| in
// the squares and roots; with each power step rounded correctly the line is
// this one (a log2 only faithfully rounded, as a C library's, printed
// -112.2615560502175 and 134.8297972379206).
TEST_F(Eigenvalues, DigitsThatDependOnTheLastBitOfThePowerSteps) {
  run({0.113, 614.5, 0.766, -6.17, 0.015428, 0.52, -348.77, 243.23, -9.5308});
  EXPECT_NE(printed().find("\n-112.2615560501917           134.8297972378946 "), std::string::npos)
      << printed();
}

class TidyEigenvalues : public tests::RunFixture {};

TEST_F(TidyEigenvalues, ValuesRoundingAlikeBecomeTheirMean) {
  struct Case {
    std::array<double, 3> before, after;
    const char* line;
  };
  const Case cases[] = {
      {{2.25, 7, 1.75}, {7, 2, 2}, " 7             2             2 "},
      {{2.25, 1.75, 7}, {7, 2, 2}, " 7             2             2 "},  // only a ~ b
      {{2.25, 1.75, 2.5}, {2.5, 2, 2}, " 2.5           2             2 "},
      {{1.5, 3, 2.5}, {3, 2, 2}, " 3             2             2 "},
      {{0.5, 3, -0.5}, {3, 0, 0}, " 3             0             0 "},
      {{1, 2, 3}, {1, 2, 3}, " 1             2             3 "},
      {{3.25, 2, 2.75}, {2, 3, 3}, " 2             3             3 "},  // only a ~ c
      {{-1, 5.2, 4.8}, {-1, 5, 5}, "-1             5             5 "},  // only b ~ c
  };
  for (const Case& c : cases) {
    state.eigenvalue_1 = c.before[0];
    state.eigenvalue_2 = c.before[1];
    state.eigenvalue_3 = c.before[2];
    const std::string before = printed();
    tidy_eigenvalues(console, state);
    EXPECT_EQ((std::array<double, 3>{state.eigenvalue_1, state.eigenvalue_2, state.eigenvalue_3}),
              c.after)
        << c.line;
    EXPECT_EQ(printed().substr(before.size()), std::string("EIGENVALUES ARE\n") + c.line + "\n");
  }
}

TEST_F(TidyEigenvalues, AValueOutsideTheIntegerRangeEndsTheRunBeforeTheHeading) {
  state.eigenvalue_1 = 1;
  state.eigenvalue_2 = 2;
  state.eigenvalue_3 = 32767.5;
  EXPECT_TRUE(ends_run([&] { tidy_eigenvalues(console, state); }));
  EXPECT_NE(printed().find("Overflow in module"), std::string::npos);
  EXPECT_EQ(printed().find("EIGENVALUES ARE"), std::string::npos);
}

}  // namespace
}  // namespace breltomi::numerics
