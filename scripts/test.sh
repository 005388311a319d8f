#!/usr/bin/env bash
# Installs what is missing, checks that every tracked C++ file is formatted as
# .clang-format says, builds and runs the whole test suite: the normal build
# first, then the same suite under AddressSanitizer and UBSan and under
# ThreadSanitizer (the tick, the audio thread and the queue meet there), then a
# bounded run of each fuzz target (clang's libFuzzer, with ASan and UBSan),
# then the suites built for arm64 and for big-endian s390x, run under qemu.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
echo "=== format"
git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run -Werror
for preset in default asan tsan; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" </dev/null
done
echo "=== fuzz"
bash scripts/fuzz.sh "${BRELTOMI_FUZZ_SECONDS:-30}"
for arch in arm64 s390x; do
  echo "=== cross $arch"
  bash scripts/cross-test.sh "$arch"
done
bash scripts/windows.sh test  # the Windows build, its suites and the program under Wine
