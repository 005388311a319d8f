#!/usr/bin/env bash
# Sourced by scripts/windows.sh: `windows_deps PREFIX TOOLCHAIN` builds GMP,
# MPFR and GoogleTest for Windows into PREFIX, each once: a stamp beside it
# names the sources, patches and compiler it was built from.
#
# GMP and MPFR have no mingw-w64 packages in Debian: their Debian sources are
# fetched with a private source list and state folder, so the machine's own
# apt configuration is neither read for packages nor changed. The list takes
# the Debian archive entries of the machine's own sources, as deb-src.

windows_deps() {
  local prefix=$1 toolchain=$2
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  local work="$prefix.work"
  local stamp="$prefix/built-from"
  local cc=x86_64-w64-mingw32-gcc-posix
  local wanted
  wanted=$(printf '%s\n' "gmp mpfr4 googletest" "$($cc --version | head -1)" \
    "$(dpkg-query -W -f='${Version}' googletest)" \
    "$(cat "$here"/*.patch "${BASH_SOURCE[0]}" | sha256sum)")
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    return 0
  fi
  rm -rf "$prefix" "$work"
  mkdir -p "$work/apt/state/lists/partial" "$work/apt/cache/archives/partial" \
    "$work/apt/sources" "$work/src"

  # deb-src entries of the machine's Debian archive sources (deb822 or one-line).
  local list="$work/apt/sources/debian-src.sources"
  : >"$list"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" } /debian-archive-keyring|URIs:[^\n]*\/debian/ { print }' "$f" |
      sed -E 's/^Types:.*/Types: deb-src/' >>"$list"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -nE 's/^deb (\[[^]]*\] )?([^ ]*\/debian[^ ]*) (.*)$/deb-src \1\2 \3/p' "$f" \
      >>"$work/apt/sources/debian-src.list"
  done
  local apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null
    -o Dir::Etc::SourceParts="$work/apt/sources"
    -o Dir::State="$work/apt/state" -o Dir::Cache="$work/apt/cache"
    -o APT::Sandbox::User=root)
  "${apt[@]}" update >/dev/null
  (cd "$work/src" && "${apt[@]}" source gmp mpfr4 >/dev/null)

  local jobs
  jobs=$(nproc)
  local gmp mpfr
  gmp=$(find "$work/src" -maxdepth 1 -type d -name 'gmp-*' | head -1)
  mpfr=$(find "$work/src" -maxdepth 1 -type d -name 'mpfr4-*' | head -1)
  patch -d "$gmp" -p1 --quiet <"$here/gmp-without-doc.patch"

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
