#!/usr/bin/env bash
# Builds the program and its tests for another processor and runs them there
# under qemu-user:
#   bash scripts/cross-test.sh ARCH   a Debian architecture with a toolchain
#                                     file cmake/ARCH.cmake
#   bash scripts/cross-test.sh all    every one of them in turn, a line each
# An architecture the build machine's Debian release has no packages of ends
# with exit status 77 (riscv64 needs Debian 13).
#
# Installs what is missing on the machine (Debian's cross compiler, qemu-user,
# mmdebstrap), makes build/sysroot-ARCH of the architecture's own packages
# (scripts/cross-arch.sh; kept and reused while its package list stays the
# same), configures build/cross-ARCH with cmake/ARCH.cmake, builds, and runs
# the unit suites and the whole-program tests under qemu. The sound captures
# and sound-server tests are left out: they need sound servers of the build
# machine's own architecture and real-time margins an emulator does not give;
# so are the few tests of a crash signal's end (below). The program stays at
# build/cross-ARCH/src/breltomi, runnable as for example
#   qemu-aarch64 -L build/sysroot-arm64 build/cross-arm64/src/breltomi
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
if [ -z "$arch" ]; then
  . scripts/cross-arch.sh
  echo "usage: bash scripts/cross-test.sh ARCH|all (ARCH: $(cross_arches))" >&2
  exit 2
fi

if [ "$arch" = all ]; then
  . scripts/cross-arch.sh
  mkdir -p build
  status=0
  results=()
  for a in $(cross_arches); do
    echo "=== cross $a (log: build/cross-$a.log)"
    start=$(date +%s)
    rc=0
    bash scripts/cross-test.sh "$a" >"build/cross-$a.log" 2>&1 || rc=$?
    case $rc in
      0) outcome=passed ;;
      77) outcome="not built here: $(tail -n 1 "build/cross-$a.log")" ;;
      *)
        outcome=FAILED
        status=1
        ;;
    esac
    summary=$(grep -E '^[0-9]+% tests passed' "build/cross-$a.log" | tail -n 1 || true)
    skipped=$(grep -c '(Skipped)$' "build/cross-$a.log" || true)
    results+=("$a: $outcome in $(($(date +%s) - start)) s${summary:+; $summary, $skipped skipped}")
    echo "${results[-1]}"
  done
  echo "=== cross all"
  printf '%s\n' "${results[@]}"
  exit $status
fi

. scripts/cross-arch.sh
cross_arch "$arch"

build="build/cross-$arch"
# Every option the run relies on, whatever an earlier configure left cached.
cross_configure "$arch" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELTOMI_WERROR=ON \
  -DBRELTOMI_TESTS=ON -DBRELTOMI_BENCH=OFF -DBRELTOMI_FUZZ=OFF -DBRELTOMI_SOUND_TESTS=OFF
cmake --build "$build"
# Left out under qemu: a program that ends by a signal that dumps core
# (SIGSEGV, SIGABRT, ...) gets qemu's own report of it on its terminal, where
# these tests check the screen; and the idle audio thread's processor share
# (below 0.1 %) measures the emulator's own timer and thread costs as well.
crash_signal_tests='Signals/PosixTerminalSignal\.FromOutsideRestoresAndDiesByIt/(QUIT|SEGV|BUS|FPE|ILL|ABRT)|Ends/PosixTerminalEnd\.RestoresTheTerminal/(Abort|BadPointer)'
processor_share_tests='AudioTone\.StreamsOnlyWhileTheSpeakerIsOn'
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" \
  -E "^($crash_signal_tests|$processor_share_tests)( |\$)" </dev/null
