#pragma once
// Where a sound server reads a stream from, when it takes the stream in
// whole blocks: PipeWire's PulseAudio service takes one block of its graph's
// cycle at the start of each cycle, and the block plays from then on. So the
// count of frames it has taken is a staircase, one block a cycle, and each
// timing report samples that staircase at one moment. Carried on from the
// latest report at the stream's rate, the count is off by up to a block
// either way: it can say that a change's sample is taken when it is not, or
// free when it is already taken. A block is 10.7 ms at PipeWire's usual
// 512 frames, as much as the cushion leaves for a late wake-up.
//
// The reports of one stretch of playing say where the steps lie. Each one
// sits at or above the line under the staircase (the line along which the
// frames play), so the lowest of them, over the reports, is that line, or
// a little above it until a report has come just before a step. The steps
// are whole blocks from where the stream started. From the line and the
// steps, the count taken at any moment follows, never less than the server
// has taken.

#include <cstdint>
#include <optional>

namespace breltomi::platform {

class BlockReads {
 public:
  // `rate` frames a second; `largest_block`, the block assumed until the
  // reports show one (a divisor of it, or it, is taken for the block).
  BlockReads(unsigned rate, std::int64_t largest_block);

  // A new stretch: the stream has just been started, or has run dry.
  void restart();
  // A report: by `at_us` (microseconds, on the reports' clock) the server
  // had taken `read` frames. A report that does not fit the steps known
  // (the server ran dry and took part of a block, or its cycle changed)
  // starts the stretch again from it.
  void report(std::int64_t at_us, std::int64_t read);
  bool known() const { return reports_ > 0; }
  int reports() const { return reports_; }

  // The most frames the server can have taken by `at_us`.
  std::int64_t taken_by(std::int64_t at_us) const;
  // The frames it has played by `at_us`, along the line under the steps
  // (never more than it has played, to within how far the line is known).
  std::int64_t played_by(std::int64_t at_us) const;

  // The block, as far as the reports tell (0: not known yet).
  std::int64_t block() const { return block_; }

  // When, at `after_us` or later, a report would best narrow down where the
  // steps lie (the moment the line would reach a step if it were halfway
  // between the highest and the lowest it can be); none once they are known
  // to a fraction of a millisecond, or after as many reports as that takes.
  std::optional<std::int64_t> next_report_at(std::int64_t after_us) const;

 private:
  // The line under the staircase, at `at_us`, in millionths of a frame.
  std::int64_t line_at(std::int64_t at_us) const;
  // Whether the reports are further apart than a block: the blocks are
  // larger than assumed, or come unevenly.
  bool uneven() const;

  const std::int64_t rate_;
  const std::int64_t largest_block_;
  int reports_ = 0;
  // The first report's time and count; later figures count from them.
  std::int64_t first_us_ = 0;
  std::int64_t first_read_ = 0;
  // The lowest and highest of (read - rate * time) over the reports, in
  // millionths of a frame, and the latest report's time, from which the
  // lowest rises slowly (a device's clock may drift from the system's).
  std::int64_t lowest_ = 0;
  std::int64_t highest_ = 0;
  std::int64_t latest_us_ = 0;
  // The block: whole steps from the first report's count.
  std::int64_t block_ = 0;
};

}  // namespace breltomi::platform
