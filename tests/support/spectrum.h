#pragma once
// How clean a square wave is: the energy of a stretch of samples that lies
// at no odd harmonic of its pitch (folded harmonics, noise, a wrong pitch or
// a drifting phase), against the energy of the fundamental. The stretch is
// taken under a Kaiser window (beta 20, whose leakage lies some 150 dB down
// beyond 7 bins), and each harmonic's energy is that of the 8 bins either
// side of it in the discrete Fourier transform.

#include <cstdint>
#include <span>

namespace breltomi::tests {

struct Purity {
  // The energy at no odd harmonic below half the rate, in dB against the
  // fundamental's (negative: below it).
  double not_odd_db = 0.0;
  // The fundamental's peak amplitude, in sample units.
  double fundamental = 0.0;
};

Purity odd_harmonic_purity(std::span<const std::int16_t> samples, unsigned rate, double hz);

}  // namespace breltomi::tests
