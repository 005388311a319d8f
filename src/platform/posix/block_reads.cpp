#include "platform/posix/block_reads.h"

#include <algorithm>
#include <numeric>

namespace breltomi::platform {
namespace {

constexpr std::int64_t micro = 1'000'000;
// The line may rise against the reports' clock by this much, in millionths
// (a sound card's clock against the system's): the lowest report counts for
// less as it ages.
constexpr std::int64_t drift_ppm = 100;
// How far a report may stray from the steps (the server's thread took its
// block a little after the cycle began), in microseconds.
constexpr std::int64_t jitter_us = 1000;
// Blocks smaller than this are not a graph's cycle: the steps moved (the
// server ran dry and took what there was).
constexpr std::int64_t smallest_block = 64;
// How closely the line is to be known, in microseconds, and the most
// reports of a stretch that are asked for that.
constexpr std::int64_t settled_us = 200;
constexpr int most_asked = 16;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
  return -floor_div(-a, b);
}

}  // namespace

BlockReads::BlockReads(unsigned rate, std::int64_t largest_block)
    : rate_(rate), largest_block_(largest_block) {}

void BlockReads::restart() {
  reports_ = 0;
}

void BlockReads::report(std::int64_t at_us, std::int64_t read) {
  if (reports_ > 0) {
    const std::int64_t block = std::gcd(block_, read - first_read_);
    if (block < smallest_block) restart();
  }
  if (reports_ == 0) {
    first_us_ = at_us;
    first_read_ = read;
    lowest_ = highest_ = 0;
    latest_us_ = at_us;
    block_ = largest_block_;
    reports_ = 1;
    return;
  }
  block_ = std::gcd(block_, read - first_read_);
  const std::int64_t offset = (read - first_read_) * micro - rate_ * (at_us - first_us_);
  const std::int64_t aged =
      lowest_ + rate_ * std::max<std::int64_t>(at_us - latest_us_, 0) * drift_ppm / micro;
  lowest_ = std::min(aged, offset);
  highest_ = std::max(highest_, offset);
  latest_us_ = std::max(latest_us_, at_us);
  ++reports_;
}

std::int64_t BlockReads::line_at(std::int64_t at_us) const {
  const std::int64_t aged =
      rate_ * std::max<std::int64_t>(at_us - latest_us_, 0) * drift_ppm / micro;
  return rate_ * (at_us - first_us_) + lowest_ + aged;
}

bool BlockReads::uneven() const {
  return highest_ - lowest_ > block_ * micro + rate_ * jitter_us;
}

std::int64_t BlockReads::taken_by(std::int64_t at_us) const {
  const std::int64_t line = line_at(at_us);
  const std::int64_t block = block_ * micro;
  // Uneven: the line and the widest spread seen above it, at least a block.
  if (uneven()) {
    return first_read_ + ceil_div(line + std::max(highest_ - lowest_, block), micro);
  }
  // The first step at or above the line.
  return first_read_ + ceil_div(line, block) * block_;
}

// The line lies at most a block below the highest report, and at or below
// the lowest; a report taken where a step would be if the line lay halfway
// between says on which side of halfway it lies.
std::optional<std::int64_t> BlockReads::next_report_at(std::int64_t after_us) const {
  if (reports_ == 0 || reports_ >= most_asked || uneven()) return std::nullopt;
  const std::int64_t block = block_ * micro;
  const std::int64_t unknown = block - (highest_ - lowest_);
  if (unknown <= rate_ * settled_us) return std::nullopt;
  const std::int64_t halfway = lowest_ - unknown / 2;
  // The first step the line, drawn through halfway, reaches at `after_us`
  // or later, and when.
  const std::int64_t step = ceil_div(rate_ * (after_us - first_us_) + halfway, block);
  return first_us_ + ceil_div(step * block - halfway, rate_);
}

std::int64_t BlockReads::played_by(std::int64_t at_us) const {
  return first_read_ + floor_div(line_at(at_us), micro);
}

}  // namespace breltomi::platform
