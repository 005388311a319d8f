#!/usr/bin/env bash
# Builds breltomi for Windows on x86-64 with Debian's mingw-w64 compiler:
#   bash scripts/windows.sh        build/windows/src/breltomi.exe and
#                                  build/windows/breltomi-VERSION-windows-x86_64.zip
#   bash scripts/windows.sh test   the same, then the Windows suite under Wine
#
# Installs what is missing, builds GMP, MPFR and GoogleTest for Windows from
# Debian's sources into build/windows-deps (once; scripts/windows/deps.sh),
# then the program, statically: it needs no DLL but the system's own. The zip
# holds the program, its manual as text and the licences of GMP and MPFR.
#
# The test stage runs the unit suites built for Windows under Wine
# (build/windows, a private prefix and one wineserver for the run), then,
# from a Linux build (build/windows-host), the whole program under Wine: the
# kept transcripts and redirected runs against the Linux build's bytes, the
# E.TXT faults, a console in a pseudo-terminal, and the tunes through
# WASAPI and winepulse into a private PulseAudio server.
set -euo pipefail
cd "$(dirname "$0")/.."
stage=${1:-build}
case "$stage" in
  build | test) ;;
  *)
    echo "usage: bash scripts/windows.sh [build|test]" >&2
    exit 2
    ;;
esac

# The cross compiler, Wine, what GMP's build needs (m4), and the zip's tools.
bash scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine64 dpkg-dev m4 zip groff-base bsdextrautils

. scripts/windows/deps.sh
windows_deps "$PWD/build/windows-deps" "$PWD/cmake/mingw-w64.cmake"

build=build/windows
toolchain=()
[ -f "$build/CMakeCache.txt" ] || toolchain=(--toolchain cmake/mingw-w64.cmake)
cmake -S . -B "$build" -G Ninja "${toolchain[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DBRELTOMI_WERROR=ON -DBRELTOMI_BENCH=OFF \
  -DBRELTOMI_FUZZ=OFF -DBRELTOMI_TESTS="$([ "$stage" = test ] && echo ON || echo OFF)" >/dev/null
cmake --build "$build"

# The zip: the program stripped, the manual as text with CR LF, the licences.
version=$(sed -n 's/^project(breltomi VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
package="$build/package/breltomi-$version-windows-x86_64"
rm -rf "$build/package"
mkdir -p "$package/licenses"
x86_64-w64-mingw32-strip -o "$package/breltomi.exe" "$build/src/breltomi.exe"
nroff -man -Tascii docs/breltomi.1 | col -bx | sed 's/$/\r/' >"$package/breltomi.txt"
cp -r build/windows-deps/share/licenses/gmp build/windows-deps/share/licenses/mpfr "$package/licenses/"
(cd "$build/package" && rm -f "../breltomi-$version-windows-x86_64.zip" &&
  zip -qr "../breltomi-$version-windows-x86_64.zip" "breltomi-$version-windows-x86_64")
echo "built $build/src/breltomi.exe and $build/breltomi-$version-windows-x86_64.zip"

[ "$stage" = test ] || exit 0
echo "=== windows: the unit suites under Wine"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j 2 </dev/null
echo "=== windows: the program under Wine, beside the Linux build"
host=build/windows-host
cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELTOMI_WERROR=ON \
  -DBRELTOMI_BENCH=OFF -DBRELTOMI_FUZZ=OFF -DBRELTOMI_SOUND_TESTS=OFF \
  -DBRELTOMI_WINDOWS_EXE="$PWD/$build/src/breltomi.exe" \
  -DBRELTOMI_WINDOWS_TOOLS="$PWD/$build/tests" >/dev/null
cmake --build "$host" --target windows_tests
# The whole runs mostly wait for their tunes: many run at once.
ctest --test-dir "$host" -L windows --output-on-failure --no-tests=error -j 8 </dev/null
