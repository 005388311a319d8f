/*
 * Checks the 3x3 cofactor inverse and the eigenvector computation built on it, using hand-worked
 * matrices and Eigen as references. The eigenvector step reads the matrix and three eigenvalues
 * from the run state, makes one pass per eigenvalue and leaves nine entries, three per vector. It
 * overwrites part of its input, so eigenvalues needed later must be copied first. Singular
 * matrices end the run before the heading is printed.
 */
#include "numerics/eigenvectors.h"

#include <Eigen/Dense>
#include <cmath>

#include "numerics/cofactor_inverse.h"
#include "numerics/eigenvalues.h"
#include "run_fixture.h"

namespace breltomi::numerics {
namespace {

class CofactorInverse : public tests::RunFixture {};

TEST_F(CofactorInverse, IdentityGivesItselfWithANegativeZeroTerm) {
  state.inversion_matrix = rows({1, 0, 0, 0, 1, 0, 0, 0, 1});
  cofactor_inverse(state);
  EXPECT_EQ(state.determinant, 1.0);
  EXPECT_EQ(state.determinant_terms.cells, (std::array<double, 3>{1, 0, 0}));
  // EXPECT_EQ takes -0.0 and 0.0 as equal, so the comparison above cannot see the sign of the
  // zero; signbit can.
  EXPECT_TRUE(std::signbit(state.determinant_terms(2)));
  EXPECT_FALSE(std::signbit(state.determinant_terms(3)));
  EXPECT_EQ(state.cofactor_matrix.cells, state.inversion_matrix.cells);
  EXPECT_EQ(state.inverse_transverse.cells, state.inversion_matrix.cells);
}

TEST_F(CofactorInverse, IsTheTransposeOfTheInverse) {
  const std::array<double, 9> cases[] = {
      {4, 7, 2, 3, 6, 1, 2, 5, 3},
      {0.5, -1.25, 3, 2, 0.1, -4, 7, 8, 0.3},
      {1e-3, 2, 3, 4, 5e3, 6, 7, 8, -9},
  };
  for (const auto& cells : cases) {
    state.inversion_matrix = rows(cells);
    cofactor_inverse(state);
    // The cells are listed row by row, while Eigen stores by column unless told otherwise. Without
    // RowMajor the reference would belong to the transposed matrix.
    const Eigen::Matrix3d a =
        Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(cells.data());
    const Eigen::Matrix3d expected = a.inverse().transpose();
    EXPECT_NEAR(state.determinant, a.determinant(), 1e-12 * std::fabs(a.determinant()));
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) {
        // The tolerance follows the largest entry of the reference, because a small entry can
        // carry rounding errors from much larger products.
        EXPECT_NEAR(state.inverse_transverse(i, j), expected(i - 1, j - 1),
                    1e-13 * expected.cwiseAbs().maxCoeff())
            << cells[0] << " at " << i << "," << j;
      }
    }
  }
}

class Eigenvectors : public tests::RunFixture {
 protected:
  void run(std::array<double, 9> a, std::array<double, 3> eigenvalues) {
    state.input_matrix = rows(a);
    state.eigenvalue_1 = eigenvalues[0];
    state.eigenvalue_2 = eigenvalues[1];
    state.eigenvalue_3 = eigenvalues[2];
    compute_eigenvectors(console, state);
  }
  std::array<double, 3> column(int p) const {
    // Entries count from 1 and lie vector after vector, so p = 2 reads entries 4, 5 and 6.
    const RealArray<9>& e = state.eigenvector_entries;
    return {e(3 * p - 2), e(3 * p - 1), e(3 * p)};
  }
};

// Its eigenvalues are 2 and 2 +- sqrt(2), with eigenvectors (-1, 0, 1) and (1, +-sqrt(2), 1).
const std::array<double, 9> tridiagonal = {2, 1, 0, 1, 2, 1, 0, 1, 2};

TEST_F(Eigenvectors, ColumnsScaledToAThirdEntryNearOne) {
  run(tridiagonal, {2, 3.414213562373095, 0.5857864376269049});
  EXPECT_EQ(column(1), (std::array<double, 3>{-1, 0, 1}));
  const std::array<double, 3> second = column(2);
  EXPECT_NEAR(second[0], 1, 1e-14);
  EXPECT_NEAR(second[1], 1.41421356237309, 1e-13);
  EXPECT_NEAR(second[2], 1, 1e-14);
  EXPECT_NE(second[0], 1.0);  // the eigenvalue is known only to rounding
  const std::array<double, 3> third = column(3);
  EXPECT_NEAR(third[0], 1, 1e-14);
  EXPECT_NEAR(third[1], -std::sqrt(2.0), 1e-13);
  EXPECT_NEAR(third[2], 1, 1e-14);

  EXPECT_EQ(state.eigenvector_pass, 3.0);
  EXPECT_EQ(state.work_single, 9.0f);
  // The first eigenvalue does not survive the call: it ends up holding the third one.
  EXPECT_EQ(state.eigenvalue_1, state.eigenvalue_3);
  // The inversion fields hold the third pass.
  EXPECT_EQ(state.inversion_matrix(1, 1), 2 - 0.5857864376269049);
  // Unlike (1,1), the corner (3,3) gets an extra term d = 0.3333333432674408 besides the shift by
  // the eigenvalue. It keeps the matrix invertible at an exact eigenvalue: for 2 the rows are (0,
  // 1, 0), (1, 0, 1), (0, 1, d), with determinant -d instead of 0. The L suffixes keep the sum in
  // long double, so it is rounded to double once.
  EXPECT_EQ(state.inversion_matrix(3, 3),
            static_cast<double>((-1.0L * 0.5857864376269049) + 2.0L + 0.3333333432674408L));
}

TEST_F(Eigenvectors, EqualEigenvaluesGiveIdenticalColumnsAndPrintByColumn) {
  run(tridiagonal, {2, 2, 2});
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(column(p), (std::array<double, 3>{-1, 0, 1})) << p;
  EXPECT_EQ(printed(),
            "EIGENVECTORS BY COLUMN AND EIGENVALUE\n"
            "-1            -1            -1 \n"
            " 0             0             0 \n"
            " 1             1             1 \n");
}

TEST_F(Eigenvectors, ColumnPHoldsEigenvectorP) {
  // The shifted matrix is diag(-2, -1, d), d being the term added at (3,3), and scaling its
  // inverse by d turns the last entry into 1.
  run({1, 0, 0, 0, 2, 0, 0, 0, 3}, {3, 3, 3});
  // For diag(1, 2, 3) and the eigenvalue 3 every column is (0, 0, 1).
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(column(p), (std::array<double, 3>{0, 0, 1})) << p;
  EXPECT_EQ(printed(),
            "EIGENVECTORS BY COLUMN AND EIGENVALUE\n"
            " 0             0             0 \n"
            " 0             0             0 \n"
            " 1             1             1 \n");
}

// After the iteration's eigenvalues, each column is an eigenvector of A scaled
// to a third entry near 1: A v = lambda v to near the double's precision.
TEST_F(Eigenvectors, AfterTheIterationEachColumnSatisfiesTheEigenEquation) {
  const std::array<double, 9> cases[] = {
      {2, 1, 0, 1, 3, 1, 0, 1, 4},
      {4, 1, 2, 1, 5, 1, 2, 1, 9},
  };
  for (const auto& a : cases) {
    state = RunState{};
    state.input_matrix = rows(a);
    compute_eigenvalues(console, state);
    // Copied before the next call, which overwrites the first eigenvalue.
    const std::array<double, 3> lambda = {state.eigenvalue_1, state.eigenvalue_2,
                                          state.eigenvalue_3};
    compute_eigenvectors(console, state);
    const Eigen::Matrix3d m =
        Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(a.data());
    for (int p = 1; p <= 3; ++p) {
      const std::array<double, 3> c = column(p);
      const Eigen::Vector3d v(c[0], c[1], c[2]);
      EXPECT_NEAR(c[2], 1.0, 1e-9) << a[0] << " column " << p;
      // The vectors are not of unit length, so the residual is measured against the vector's own
      // norm.
      EXPECT_LT((m * v - lambda[p - 1] * v).norm(), 1e-9 * v.norm()) << a[0] << " column " << p;
    }
  }
}

TEST_F(Eigenvectors, SingularShiftEndsTheRunBeforeTheHeading) {
  struct Case {
    double eigenvalue;
    const char* message;
  };
  // With the eigenvalue 1, C(1,1) is 2 + delta; with 2, C(1,1) is 0 as well.
  const Case cases[] = {{1, "Division by zero in module"}, {2, "Overflow in module"}};
  // Both determinants are 0, and the numerator decides the message. Eigenvalue 1 leaves diag(0, 1,
  // 2 + d), where the first cofactor is nonzero and is divided by zero; eigenvalue 2 leaves
  // diag(-1, 0, 1 + d), where it is 0/0, reported as an overflow.
  for (const Case& c : cases) {
    const std::string before = printed();
    state = RunState{};
    EXPECT_TRUE(ends_run([&] { run({1, 0, 0, 0, 2, 0, 0, 0, 3}, {c.eigenvalue, 3, 3}); }));
    const std::string report = printed().substr(before.size());
    EXPECT_NE(report.find(c.message), std::string::npos) << report;
    EXPECT_EQ(report.find("EIGENVECTORS"), std::string::npos) << report;
    EXPECT_EQ(state.determinant, 0.0);
  }
}

}  // namespace
}  // namespace breltomi::numerics
