# shellcheck shell=bash
# Sourced by scripts/windows.sh: `windows_deps PREFIX TOOLCHAIN` builds GMP,
# MPFR and GoogleTest for Windows into PREFIX, each once: a stamp beside it
# names the sources and compiler it was built from. GMP and MPFR have no
# mingw-w64 packages in Debian: their Debian sources come through
# scripts/debian-source.sh, which leaves the machine's apt configuration as
# it is.

windows_deps() {
  local prefix=$1 toolchain=$2
  local scripts
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local work="$prefix.work"
  local stamp="$prefix/built-from"
  local cc=x86_64-w64-mingw32-gcc-posix
  local wanted
  wanted=$(printf '%s\n' "$($cc --version | head -1)" \
    "$(dpkg-query -W -f='${Version}' googletest)" \
    "$(cat "$scripts"/patches/gmp/*.patch "${BASH_SOURCE[0]}" | sha256sum)")
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    return 0
  fi
  rm -rf "$prefix" "$work"
  mkdir -p "$work"
  bash "$scripts/debian-source.sh" "$work/src" gmp mpfr4
  local gmp="$work/src/gmp" mpfr="$work/src/mpfr4"
  local jobs
  jobs=$(nproc)
  # The library alone: no C++ interface, no documentation, static.
  mkdir -p "$work/gmp-build" "$work/mpfr-build"
  (cd "$work/gmp-build" && "$gmp/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
    --enable-static --disable-shared CC="$cc" >/dev/null &&
    make -j"$jobs" >/dev/null && make install >/dev/null)
  (cd "$work/mpfr-build" && "$mpfr/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
    --enable-static --disable-shared --with-gmp="$prefix" CC="$cc" >/dev/null &&
    make -j"$jobs" -C src >/dev/null && make -C src install >/dev/null &&
    make install-pkgconfigDATA >/dev/null)
  mkdir -p "$prefix/share/licenses/gmp" "$prefix/share/licenses/mpfr"
  cp "$gmp/COPYING.LESSERv3" "$gmp/COPYINGv2" "$gmp/COPYINGv3" "$prefix/share/licenses/gmp/"
  cp "$gmp/debian/copyright" "$prefix/share/licenses/gmp/copyright"
  cp "$mpfr/COPYING.LESSER" "$mpfr/COPYING" "$prefix/share/licenses/mpfr/"
  cp "$mpfr/debian/copyright" "$prefix/share/licenses/mpfr/copyright"

  cmake -S /usr/src/googletest -B "$work/gtest-build" -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$work/gtest-build" >/dev/null
  cmake --install "$work/gtest-build" >/dev/null

  rm -rf "$work"
  printf '%s\n' "$wanted" >"$stamp"
}
