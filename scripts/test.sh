#!/usr/bin/env bash
# Installs what is missing, checks that every tracked C++ file is formatted as
# .clang-format says, builds and runs the whole test suite: the normal build
# first, then the same suite under AddressSanitizer and UBSan and under
# ThreadSanitizer (the tick, the audio thread and the queue meet there), then a
# bounded run of each fuzz target (clang's libFuzzer, with ASan and UBSan),
# then the browser's build (the unit suites in Node.js, the page in headless
# Chromium), then the suites built for arm64 and for big-endian s390x, run
# under qemu, then the Windows build and the program under Wine.
#
# Each stage prints its time as it ends ("--- NAME: N s"), and the times of
# all stages that ran come again at the end, also when one failed.
set -euo pipefail
cd "$(dirname "$0")/.."

stage_times=()
started=$SECONDS
print_times() {
  local status=$?
  echo "=== stage times, $(nproc) processors"
  local line
  for line in "${stage_times[@]}"; do echo "$line"; done
  printf '%-16s %5d s\n' total $((SECONDS - started))
  return $status
}
trap print_times EXIT

# stage NAME COMMAND...: runs the command as one timed stage.
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  "$@"
  local took=$((SECONDS - start))
  echo "--- $name: $took s"
  stage_times+=("$(printf '%-16s %5d s' "$name" "$took")")
}

# build PRESET: configures and builds.
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

# format: every tracked C++ file as .clang-format says.
format() {
  git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run -Werror
}

stage install bash scripts/install-deps.sh
stage format format
for preset in default asan tsan; do
  stage "$preset build" build "$preset"
  stage "$preset tests" ctest --preset "$preset" </dev/null
done
stage fuzz bash scripts/fuzz.sh "${BRELTOMI_FUZZ_SECONDS:-30}"
stage web bash scripts/web.sh --test
for arch in arm64 s390x; do
  stage "cross $arch" bash scripts/cross-test.sh "$arch"
done
stage windows bash scripts/windows.sh test  # the Windows build, its suites and the program under Wine
