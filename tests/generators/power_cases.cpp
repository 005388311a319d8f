// Writes tests/numerics/power_hard_cases.inc: bases x and exponents y, both
// extended values, whose product t = y log2|x| lies within 2^-44 of a unit in
// t's last place from a halfway point between two extended values (so within
// 2^-107 of t), with t rounded correctly; worked out with MPFR at 512 bits.
//
// For a base x and an exponent y = Y 2^(a - 63), Y a 64-bit significand, the
// place of t among the extended values is z = Y beta for a beta fixed by x
// and a while t stays in one binade. The continued fraction of beta gives
// the Y that bring z's fraction ever nearer one half: each convergent q/p of
// beta moves z by q beta - p, less than the step before, for a change of Y of
// q, and the steps together change Y by far less than its 2^63.
//
// Usage: generate_power_cases > tests/numerics/power_hard_cases.inc
#include <cstdint>  // before mpfr.h, which then declares its intmax_t functions
#include <cstdio>
#include <vector>

#include <gmp.h>
#include <mpfr.h>

namespace {

constexpr mpfr_prec_t wide = 512;

// |v| < 2^e.
bool below_power_of_two(mpfr_srcptr v, mpfr_exp_t e) {
  return mpfr_zero_p(v) || mpfr_get_exp(v) <= e;
}

struct Parts {
  bool negative;
  std::uint64_t significand;
  int exponent;  // value = significand 2^(exponent - 63)
};

void set_parts(mpfr_ptr target, const Parts& p) {
  mpfr_set_uj_2exp(target, p.significand, p.exponent - 63, MPFR_RNDN);
  if (p.negative) mpfr_neg(target, target, MPFR_RNDN);
}

// The parts of a nonzero value of 64 bits.
Parts parts_of(mpfr_srcptr value) {
  mpfr_t scaled;
  mpfr_init2(scaled, 64);
  mpfr_abs(scaled, value, MPFR_RNDN);
  const mpfr_exp_t e = mpfr_get_exp(scaled);
  mpfr_mul_2si(scaled, scaled, 64 - e, MPFR_RNDN);
  const Parts p{mpfr_signbit(value) != 0,
                static_cast<std::uint64_t>(mpfr_get_uj(scaled, MPFR_RNDN)),
                static_cast<int>(e - 1)};
  mpfr_clear(scaled);
  return p;
}

void print_parts(const Parts& p) {
  std::printf("{%s, 0x%016llxu, %d}", p.negative ? "true" : "false",
              static_cast<unsigned long long>(p.significand), p.exponent);
}

// An exponent y of about `start` 2^a (start in [1, 2)) for which y log2|x|
// lies next to a halfway point; prints the case, or nothing when t leaves
// its binade on the way.
void emit(const Parts& x_parts, int a, double start) {
  mpfr_t x, log, beta, z, fraction, d, error, step, t, rounded, scale;
  mpfr_inits2(wide, x, log, beta, z, fraction, d, error, step, t, scale,
              static_cast<mpfr_ptr>(nullptr));
  mpfr_init2(rounded, 64);
  set_parts(x, x_parts);
  mpfr_abs(x, x, MPFR_RNDN);
  mpfr_log2(log, x, MPFR_RNDN);
  mpfr_abs(beta, log, MPFR_RNDN);

  // The starting Y fixes t's binade: |t| in [2^(k-1), 2^k).
  mpz_t Y, q, p, q_before, p_before, next, j;
  mpz_inits(Y, q, p, q_before, p_before, next, j, static_cast<mpz_ptr>(nullptr));
  mpz_set_d(Y, start * 0x1p63);
  mpfr_mul_z(t, beta, Y, MPFR_RNDN);
  mpfr_mul_2si(t, t, a - 63, MPFR_RNDN);
  const mpfr_exp_t k = mpfr_get_exp(t);
  // z = Y beta', beta' = |log2 x| 2^(a - 63) / 2^(k - 64).
  mpfr_mul_2si(beta, beta, a - k + 1, MPFR_RNDN);

  // d = 1/2 - frac(Y beta'), brought towards 0 by the convergents of beta'.
  mpfr_mul_z(z, beta, Y, MPFR_RNDN);
  mpfr_frac(fraction, z, MPFR_RNDN);
  mpfr_set_d(d, 0.5, MPFR_RNDN);
  mpfr_sub(d, d, fraction, MPFR_RNDN);

  // Convergents p/q of beta': the partial quotients from the remainders.
  mpfr_t rest, whole;
  mpfr_inits2(wide, rest, whole, static_cast<mpfr_ptr>(nullptr));
  mpfr_set(rest, beta, MPFR_RNDN);
  mpz_set_ui(q_before, 0);
  mpz_set_ui(p_before, 1);
  mpz_set_ui(q, 1);
  mpfr_floor(whole, rest);
  mpfr_get_z(p, whole, MPFR_RNDN);
  for (int steps = 0; steps < 200 && !below_power_of_two(d, -48); ++steps) {
    // The next convergent.
    mpfr_sub(rest, rest, whole, MPFR_RNDN);
    mpfr_ui_div(rest, 1, rest, MPFR_RNDN);
    mpfr_floor(whole, rest);
    mpfr_get_z(next, whole, MPFR_RNDN);
    mpz_t q_next, p_next;
    mpz_inits(q_next, p_next, static_cast<mpz_ptr>(nullptr));
    mpz_mul(q_next, next, q);
    mpz_add(q_next, q_next, q_before);
    mpz_mul(p_next, next, p);
    mpz_add(p_next, p_next, p_before);
    mpz_set(q_before, q);
    mpz_set(p_before, p);
    mpz_set(q, q_next);
    mpz_set(p, p_next);
    mpz_clears(q_next, p_next, static_cast<mpz_ptr>(nullptr));
    // Its error q beta' - p, and the whole number of its steps nearest d.
    mpfr_mul_z(error, beta, q, MPFR_RNDN);
    mpfr_sub_z(error, error, p, MPFR_RNDN);
    mpfr_div(step, d, error, MPFR_RNDN);
    mpfr_round(step, step);
    mpfr_get_z(j, step, MPFR_RNDN);
    mpz_addmul(Y, j, q);
    mpfr_mul_z(step, error, j, MPFR_RNDN);
    mpfr_sub(d, d, step, MPFR_RNDN);
  }

  // The case, checked afresh: y, its product and the product's place.
  const bool in_range = mpz_sizeinbase(Y, 2) == 64;
  mpfr_t y;
  mpfr_init2(y, 64);
  mpfr_set_z_2exp(y, Y, a - 63, MPFR_RNDN);
  mpfr_mul(t, log, y, MPFR_RNDN);
  mpfr_set(rounded, t, MPFR_RNDN);
  // z = |t| / 2^(k - 64): its fraction is one half less the distance.
  mpfr_abs(z, t, MPFR_RNDN);
  mpfr_mul_2si(z, z, 64 - k, MPFR_RNDN);
  mpfr_frac(fraction, z, MPFR_RNDN);
  mpfr_set_d(scale, 0.5, MPFR_RNDN);
  mpfr_sub(fraction, fraction, scale, MPFR_RNDN);
  if (in_range && mpfr_get_exp(t) == k && below_power_of_two(fraction, -44)) {
    std::printf("    {");
    print_parts(x_parts);
    std::printf(", ");
    print_parts(parts_of(y));
    std::printf(", ");
    print_parts(parts_of(rounded));
    std::printf("},  // t %.6g, %s a halfway point by 2^%ld of its last place\n",
                mpfr_get_d(t, MPFR_RNDN), mpfr_sgn(fraction) < 0 ? "below" : "above",
                static_cast<long>(mpfr_get_exp(fraction)));
  }
  mpfr_clear(y);
  mpfr_clears(x, log, beta, z, fraction, d, error, step, t, scale, rest, whole,
              static_cast<mpfr_ptr>(nullptr));
  mpfr_clear(rounded);
  mpz_clears(Y, q, p, q_before, p_before, next, j, static_cast<mpz_ptr>(nullptr));
}

}  // namespace

int main() {
  std::printf(
      "// Written by tests/generators/power_cases.cpp: x, y and t = y log2|x| rounded\n"
      "// once, each as {negative, significand, exponent}.\n");
  // Bases, each with the exponent a of its y: t from about 2^-42 to 2^15.
  struct Base {
    Parts x;
    int a;
  };
  const Base bases[] = {
      {{false, 0xc000000000000000u, 1}, 0},        // 3
      {{false, 0xa000000000000000u, 2}, 12},       // 5
      {{false, 0xa000000000000000u, 3}, -3},       // 10
      {{false, 0xcccccccccccccccdu, -4}, 7},       // 0.1, rounded to 64 bits
      {{true, 0xe000000000000000u, 2}, 6},         // -7
      {{false, 0xadf85458a2bb4a9bu, 1}, 3},        // e, rounded to 64 bits
      {{false, 0x8000000000000001u, 0}, 20},       // 1 + 2^-63
      {{false, 0xffffffffffffffffu, -1}, 30},      // 1 - 2^-64
      {{false, 0xb504f333f9de6484u, 0}, 11},       // 2^(1/2), rounded to 64 bits
      {{false, 0x9a3b5c7d1e2f4061u, 1000}, 2},     // about 1.2 2^1000
      {{false, 0xd1c2b3a495867768u, -1000}, 3},    // about 1.6 2^-1000
      {{false, 0xfedcba9876543211u, 16000}, -20},  // about 2^16001
  };
  for (const Base& base : bases) {
    for (const double start : {1.25, 1.5, 1.75}) emit(base.x, base.a, start);
  }
  return 0;
}
