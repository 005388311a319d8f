#!/usr/bin/env bash
# Builds the program and its tests for another processor and runs them there
# under qemu-user: bash scripts/cross-test.sh arm64|s390x
#
# Installs what is missing (Debian's cross compiler, qemu-user and the -dev
# packages of that architecture beside the build machine's own), configures
# build/cross-ARCH with cmake/ARCH.cmake, builds, and runs the unit suites and
# the whole-program tests under qemu. The sound captures and sound-server
# tests are left out: they need sound servers of the build machine's own
# architecture and real-time margins an emulator does not give; so are the
# few tests of a crash signal's end (below). The program
# stays at build/cross-ARCH/src/breltomi, runnable as for example
#   qemu-aarch64 -L / build/cross-arm64/src/breltomi
# (root / takes the loader and the C library from the architecture's libc6,
# which this script installs; see cmake/debian-cross.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
if [ -z "$arch" ]; then
  echo "usage: bash scripts/cross-test.sh arm64|s390x" >&2
  exit 2
fi
. scripts/cross-arch.sh
cross_arch "$arch" qemu-user \
  "libgtest-dev:$arch" "libgmock-dev:$arch" "libvterm-dev:$arch"

build="build/cross-$arch"
cmake -S . -B "$build" -G Ninja --toolchain "cmake/$arch.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELTOMI_WERROR=ON \
  -DBRELTOMI_BENCH=OFF -DBRELTOMI_FUZZ=OFF -DBRELTOMI_SOUND_TESTS=OFF >/dev/null
cmake --build "$build"
# Left out under qemu: a program that ends by a signal that dumps core
# (SIGSEGV, SIGABRT, ...) gets qemu's own report of it on its terminal, where
# these tests check the screen; and the idle audio thread's processor share
# (below 0.1 %) measures the emulator's own timer and thread costs as well.
crash_signal_tests='Signals/PosixTerminalSignal\.FromOutsideRestoresAndDiesByIt/(QUIT|SEGV|BUS|FPE|ILL|ABRT)|Ends/PosixTerminalEnd\.RestoresTheTerminal/(Abort|BadPointer)'
processor_share_tests='AudioTone\.StreamsOnlyWhileTheSpeakerIsOn'
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" \
  -E "^($crash_signal_tests|$processor_share_tests)( |\$)" </dev/null
