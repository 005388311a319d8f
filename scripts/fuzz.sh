#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time on its
# committed seed corpus (copied, so the run does not change the checkout).
# Usage: scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for exe in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$exe")
  mkdir -p "$work/$name"
  cp -r "fuzz/corpus/$name/." "$work/$name/" 2>/dev/null || true
  # Every key of the dialogue redraws the line being edited, so its runs slow
  # down as inputs lengthen; 1024 bytes still hold a full 255-character entry
  # with its editing keys, and keep it near 2,000 runs a second.
  limit=()
  [[ $name == edit_line_fuzz ]] && limit=(-max_len=1024)
  echo "=== $name for ${seconds}s"
  (cd "$work" && "$OLDPWD/$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      "${limit[@]}" -print_final_stats=1 "$name" 2>&1 | tail -n 12)
done
