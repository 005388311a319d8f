// Writes tests/text/digit_hard_cases.inc: doubles whose remainder beyond the
// 16th significant digit lies on, just past or just below the round-up
// threshold T = (2^64 - 922e16) / 2^64, with their digits worked out here in
// exact integer arithmetic (GMP).
//
// A double m in the binade [2^E, 2^(E+1)) is M 2^(E-52), M a 53-bit integer;
// with e its decimal exponent (10^(e-1) <= m < 10^e) and s = 16 - e >= 0,
// m 10^s = M 5^s / 2^D with D = 52 - E - s. The remainder is then r / 2^D,
// r = M 5^s mod 2^D, and every r is reached: M = r 5^-s (mod 2^D) for each
// D <= 52. So the r next to T 2^D give the remainders nearest the threshold
// that the binade holds, within 2^-D of it.
//
// Usage: generate_digit_cases > tests/text/digit_hard_cases.inc
#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const mpz_class two_64 = mpz_class(1) << 64;
// 2^64 - 922 10^16: the threshold's numerator over 2^64.
const mpz_class threshold = two_64 - mpz_class("9220000000000000000");

mpz_class power(unsigned long base, unsigned long exponent) {
  mpz_class result;
  mpz_ui_pow_ui(result.get_mpz_t(), base, exponent);
  return result;
}

struct Digits {
  std::string digits;  // trailing zeros dropped
  int exponent;        // value = digits 10^exponent
};

// The 16 digits of M 2^q (M > 0), exactly: floor(m 10^(16-e)), raised by one
// when the remainder is at least T.
Digits exact_digits(const mpz_class& M, long q) {
  // num / den = m.
  mpz_class num = M;
  mpz_class den = 1;
  if (q >= 0) {
    num <<= static_cast<mp_bitcnt_t>(q);
  } else {
    den <<= static_cast<mp_bitcnt_t>(-q);
  }
  // The decimal exponent e: 10^15 <= m 10^(16-e) < 10^16.
  int e = static_cast<int>(
              std::floor(std::log10(M.get_d()) + static_cast<double>(q) * std::log10(2.0))) +
          1;
  mpz_class scaled_num, scaled_den, quotient, remainder;
  for (;;) {
    const int s = 16 - e;
    scaled_num = s >= 0 ? num * power(10, static_cast<unsigned long>(s)) : num;
    scaled_den = s >= 0 ? den : den * power(10, static_cast<unsigned long>(-s));
    mpz_fdiv_qr(quotient.get_mpz_t(), remainder.get_mpz_t(), scaled_num.get_mpz_t(),
                scaled_den.get_mpz_t());
    if (quotient < power(10, 15)) {
      --e;
    } else if (quotient >= power(10, 16)) {
      ++e;
    } else {
      break;
    }
  }
  if (remainder * two_64 >= threshold * scaled_den) ++quotient;
  int exponent = e - 16;
  if (quotient == power(10, 16)) {
    quotient = power(10, 15);
    ++exponent;
  }
  std::string digits = quotient.get_str();
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  return {digits, exponent};
}

// The least M with M 2^q >= 10^k, for q < 0.
mpz_class least_reaching(int k, long q) {
  mpz_class num = mpz_class(1) << static_cast<mp_bitcnt_t>(-q);
  mpz_class den = 1;
  if (k >= 0) {
    num *= power(10, static_cast<unsigned long>(k));
  } else {
    den = power(10, static_cast<unsigned long>(-k));
  }
  mpz_class result;
  mpz_cdiv_q(result.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
  return result;
}

void emit(const mpz_class& M, long q, const char* comment) {
  const double m = std::ldexp(M.get_d(), static_cast<int>(q));
  const Digits d = exact_digits(M, q);
  std::printf("    {%a, \"%s\", %d},  // %s\n", m, d.digits.c_str(), d.exponent, comment);
}

}  // namespace

int main() {
  std::printf(
      "// Written by tests/generators/digit_cases.cpp: a double, its 16 digits (trailing\n"
      "// zeros dropped) and their exponent.\n");
  const mpz_class low = mpz_class(1) << 52;
  const mpz_class high = mpz_class(1) << 53;
  for (long E = -22; E <= 20; ++E) {
    const long q = E - 52;
    // The decimal exponents the binade holds, each over M in [from, to).
    for (int e = -10; e <= 17; ++e) {
      const mpz_class from = std::max<mpz_class>(low, least_reaching(e - 1, q));
      const mpz_class to = std::min<mpz_class>(high, least_reaching(e, q));
      if (from >= to) continue;
      const long s = 16 - e;
      const long D = 52 - E - s;
      if (s < 0 || D <= 0 || D > 52) continue;
      const mpz_class modulus = mpz_class(1) << static_cast<mp_bitcnt_t>(D);
      mpz_class inverse;
      const mpz_class five_s = power(5, static_cast<unsigned long>(s));
      mpz_invert(inverse.get_mpz_t(), five_s.get_mpz_t(), modulus.get_mpz_t());
      // T 2^D, and whether it is a whole number of units.
      mpz_class at, rest;
      const mpz_class scaled = threshold * modulus;
      mpz_fdiv_qr(at.get_mpz_t(), rest.get_mpz_t(), scaled.get_mpz_t(), two_64.get_mpz_t());
      struct Target {
        mpz_class r;
        const char* what;
      };
      std::vector<Target> targets;
      if (rest == 0) {
        targets = {{at, "on the threshold"}, {at + 1, "just past"}, {at - 1, "just below"}};
      } else {
        targets = {{at + 1, "just past"}, {at, "just below"}};
      }
      for (const Target& target : targets) {
        // The first M from `from` on in that class.
        mpz_class M = target.r * inverse % modulus;
        M += (from - M + modulus - 1) / modulus * modulus;
        if (M >= to) continue;
        const std::string comment = "2^" + std::to_string(E) + ": remainder " + target.what +
                                    ", within 2^-" + std::to_string(D);
        emit(M, q, comment.c_str());
      }
    }
  }
  // A remainder just past the threshold, found among random doubles.
  int exponent = 0;
  const double example = std::frexp(0.8485911959859817, &exponent);
  emit(mpz_class(std::ldexp(example, 53)), exponent - 53, "remainder just past the threshold");
  return 0;
}
