// The software arithmetic against the x87 unit's own, bit for bit: random
// operands of every magnitude of the extended range through + - x /, the
// stores to double and single, and the comparisons. The x87 rounds each of
// them correctly in its default extended precision, so the two must agree on
// every bit, on every zero's sign and on where a result overflows. Elsewhere
// there is no such reference; the edge table checks the same rules there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

#include "numerics/arithmetic.h"
#include "run_fixture.h"

namespace breltomi::numerics {
namespace {

#if defined(__x86_64__) && LDBL_MANT_DIG == 64

// 10^7 operations in all. The sanitizer builds run a tenth of them: their
// checks make each operation many times slower, and the normal build has
// already covered the full count.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long total_operations = 1'000'000;
#else
constexpr long total_operations = 10'000'000;
#endif
// Shared among the four tests below, each of which reports its own count.
constexpr long operations_per_test = total_operations / 4;

long double to_x87(const ExtendedParts& p) {
  const long double magnitude =
      std::ldexp(static_cast<long double>(p.significand), p.exponent - 63);
  return p.negative ? -magnitude : magnitude;
}

ExtendedParts parts_of(long double v) {
  ExtendedParts p;
  p.negative = std::signbit(v);
  if (v == 0) return p;
  int e = 0;
  const long double m = std::frexp(std::fabs(v), &e);  // [1/2, 1)
  p.significand = static_cast<std::uint64_t>(std::ldexp(m, 64));
  p.exponent = e - 1;
  return p;
}

// Operands spread over the whole extended range, weighted towards the cases
// that round interestingly: exponents close together (cancellation, ties),
// the subnormal range, the ends of the double and single ranges, zeros, and
// significands with few bits set.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  ExtendedParts next(int near_exponent) {
    ExtendedParts p;
    p.negative = (random_() & 1) != 0;
    const unsigned kind = static_cast<unsigned>(random_() % 16);
    if (kind == 0) return p;  // a zero of either sign
    std::uint64_t significand = random_() | (std::uint64_t{1} << 63);
    if (kind <= 3) {
      // Few bits set, so that sums and products land on ties.
      significand &= ~std::uint64_t{0} << (1 + random_() % 63);
      significand |= (std::uint64_t{1} << 63) | (std::uint64_t{1} << (random_() % 64));
    }
    int exponent = 0;
    switch (random_() % 8) {
      case 0:
        exponent = uniform(-16445, 16383);
        break;
      case 1:
        exponent = uniform(-16445, -16300);  // subnormals and their neighbours
        break;
      case 2:
        exponent = uniform(16300, 16383);  // near overflow
        break;
      case 3:
        exponent = uniform(-1080, -1015);  // double subnormals
        break;
      case 4:
        exponent = uniform(1015, 1024);  // the double's top
        break;
      case 5:
        exponent = random_() % 2 ? uniform(-155, -120) : uniform(120, 128);  // single's ends
        break;
      default:
        exponent = near_exponent + uniform(-70, 70);
        break;
    }
    exponent = std::clamp(exponent, -16445, 16383);
    // A subnormal keeps only the bits above 2^-16445.
    if (exponent < -16382) significand &= ~std::uint64_t{0} << (-16382 - exponent);
    p.significand = significand;
    p.exponent = exponent;
    return p;
  }

  ExtendedParts any() { return next(uniform(-16445, 16383)); }

 private:
  int uniform(int low, int high) {
    return low + static_cast<int>(random_() % static_cast<std::uint64_t>(high - low + 1));
  }
  std::mt19937_64 random_;
};

enum class Operation { add, subtract, multiply, divide };

// The x87 result in the software's terms: an overflow is a fault there.
X x87_result(Operation operation, long double a, long double b) {
  volatile long double x = a;  // kept from being folded at compile time
  long double r = 0;
  switch (operation) {
    case Operation::add:
      r = x + b;
      break;
    case Operation::subtract:
      r = x - b;
      break;
    case Operation::multiply:
      r = x * b;
      break;
    case Operation::divide:
      r = x / b;
      break;
  }
  if (std::isinf(r)) return X::faulted(ArithmeticFault::overflow);
  return X::extended(parts_of(r));
}

X software_result(Operation operation, X a, X b) {
  switch (operation) {
    case Operation::add:
      return a + b;
    case Operation::subtract:
      return a - b;
    case Operation::multiply:
      return a * b;
    case Operation::divide:
      return a / b;
  }
  return X::faulted(ArithmeticFault::invalid_operation);
}

void expect_operations_agree(Operation first, Operation second, std::uint64_t seed) {
  ::testing::Test::RecordProperty("operations", std::to_string(operations_per_test));
  Operands operands(seed);
  long mismatches = 0;
  for (long i = 0; i < operations_per_test; ++i) {
    const Operation operation = i % 2 ? second : first;
    const ExtendedParts a = operands.any();
    const ExtendedParts b = operands.next(a.exponent);
    if (operation == Operation::divide && b.significand == 0) continue;  // a fault, not a value
    const X expected = x87_result(operation, to_x87(a), to_x87(b));
    const X got = software_result(operation, X::extended(a), X::extended(b));
    if (got.fault() != expected.fault() || got.parts() != expected.parts()) {
      if (++mismatches <= 10) {
        ADD_FAILURE() << "operation " << static_cast<int>(operation) << std::hexfloat << " of "
                      << to_x87(a) << " and " << to_x87(b) << ": x87 " << to_x87(expected.parts())
                      << " fault " << static_cast<int>(expected.fault()) << ", software "
                      << to_x87(got.parts()) << " fault " << static_cast<int>(got.fault());
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << operations_per_test << " operations";
}

TEST(X87Reference, AdditionsAndSubtractions) {
  expect_operations_agree(Operation::add, Operation::subtract, 1);
}

TEST(X87Reference, MultiplicationsAndDivisions) {
  expect_operations_agree(Operation::multiply, Operation::divide, 2);
}

TEST(X87Reference, Comparisons) {
  RecordProperty("operations", std::to_string(operations_per_test));
  Operands operands(3);
  long mismatches = 0;
  for (long i = 0; i < operations_per_test; ++i) {
    const ExtendedParts a = operands.any();
    // Every fourth pair equal in value, or differing in the last bit only.
    ExtendedParts b = operands.next(a.exponent);
    if (i % 4 == 0) b = a;
    if (i % 4 == 1 && a.significand != 0 && a.exponent >= -16382) {
      b = a;
      b.significand ^= 1;
    }
    const long double x = to_x87(a);
    const long double y = to_x87(b);
    const std::strong_ordering expected = x < y   ? std::strong_ordering::less
                                          : x > y ? std::strong_ordering::greater
                                                  : std::strong_ordering::equal;
    if (compare_reals(X::extended(a), X::extended(b)) != expected && ++mismatches <= 10) {
      ADD_FAILURE() << std::hexfloat << x << " against " << y;
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << operations_per_test << " comparisons";
}

class X87StoreReference : public tests::RunFixture {
 protected:
  // Whether storing `value` agrees with the x87's store of `x` to Real: the
  // same bits and zero sign, or a fault where the x87 gives an infinity.
  template <class Real>
  bool store_agrees(X value, long double x, Real (*store)(X, SourceLocation), bool& faulted) {
    const volatile Real expected = static_cast<Real>(x);
    Real got = 0;
    faulted = ends_run([&] { got = store(value, SourceLocation::current()); });
    if (std::isinf(expected)) return faulted;
    return !faulted && got == expected && std::signbit(got) == std::signbit(expected);
  }
};

TEST_F(X87StoreReference, StoresToDoubleAndSingle) {
  RecordProperty("operations", std::to_string(operations_per_test));
  Operands operands(4);
  long mismatches = 0;
  long overflows = 0;
  for (long i = 0; i < operations_per_test; ++i) {
    const bool to_double = i % 2 == 0;
    const ExtendedParts a = operands.next(to_double ? 1000 : 100);  // near each top
    const long double x = to_x87(a);
    bool faulted = false;
    const bool agree = to_double ? store_agrees<double>(X::extended(a), x, store_double, faulted)
                                 : store_agrees<float>(X::extended(a), x, store_single, faulted);
    overflows += faulted;
    if (!agree && ++mismatches <= 10) {
      ADD_FAILURE() << std::hexfloat << x << (to_double ? " to double" : " to single");
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << operations_per_test << " stores";
  // The operands reach both sides of each format's overflow boundary.
  EXPECT_GT(overflows, operations_per_test / 100);
  EXPECT_LT(overflows, operations_per_test / 2);
}

#else

TEST(X87Reference, NeedsTheX87Unit) {
  GTEST_SKIP() << "no x87 extended format on this processor; the edge table checks the rules";
}

#endif

}  // namespace
}  // namespace breltomi::numerics
