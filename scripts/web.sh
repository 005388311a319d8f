#!/usr/bin/env bash
# web.sh [--build-only | --test] [PORT]: breltomi in a web page.
#   (nothing)     installs what is missing, builds GMP, MPFR and the program
#                 with Emscripten, and serves the page on 127.0.0.1:PORT (8080;
#                 0 for any free port), printing its address
#   --build-only  builds and leaves the page in build/web/site, for any static
#                 server that sends "Cross-Origin-Opener-Policy: same-origin"
#                 and "Cross-Origin-Embedder-Policy: require-corp"
#   --test        builds, runs the unit suites in Node.js and the page's own
#                 tests in headless Chromium
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
mode=serve
case "${1:-}" in
  --build-only) mode=build; shift ;;
  --test) mode=test; shift ;;
esac
port=${1:-8080}

packages=(emscripten cmake ninja-build pkg-config make m4 patch dpkg-dev)
# Node.js and npm from Debian, unless the machine has them from elsewhere.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
# The tests: Chromium, a monospaced font for the terminal's screenshot, and
# GoogleTest's sources to build for WebAssembly, Eigen for the numerics' checks.
[ "$mode" = test ] && packages+=(chromium fonts-dejavu-core googletest libeigen3-dev)
bash scripts/install-deps.sh --only "${packages[@]}"
# Debian's Emscripten runs its JavaScript tools (acorn) on the Node.js
# modules Debian installs, where a Node.js from elsewhere does not look.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The terminal widget (and the tests' browser driver) as the lockfile says.
if [ ! -f web/node_modules/.package-lock.json ] ||
   [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi

# GMP and MPFR from Debian's sources, built once for WebAssembly with shared
# memory; GMP in plain C (there is no WebAssembly assembly for it).
deps=$top/build/web-deps
prefix=$deps/prefix
if [ ! -f "$prefix/lib/libmpfr.a" ]; then
  bash scripts/debian-source.sh "$deps/src" gmp mpfr4
  configure_flags=(--host=none --build="$(uname -m)-pc-linux-gnu"
                   --disable-shared --enable-static --prefix="$prefix")
  for lib in gmp mpfr4; do
    rm -rf "$deps/build-$lib"
    mkdir -p "$deps/build-$lib"
    case $lib in
      gmp) extra=(--disable-assembly --disable-cxx) ;;
      mpfr4) extra=(--with-gmp="$prefix") ;;
    esac
    echo "building $lib for WebAssembly"
    # Configure's test programs are linked unoptimised, and Emscripten skips
    # its check of its own set-up at each call: a sixth less time, and the
    # same findings (config.h and gmp.h come out the same).
    (cd "$deps/build-$lib" &&
      EMCC_SKIP_SANITY_CHECK=1 emconfigure "$deps/src/$lib/configure" "${configure_flags[@]}" \
        "${extra[@]}" CFLAGS="-O2 -pthread" LDFLAGS="-O0" >configure.log 2>&1 &&
      emmake make -j"$(nproc)" >make.log 2>&1 &&
      emmake make install >install.log 2>&1) ||
      { echo "$lib failed: see $deps/build-$lib/*.log" >&2; exit 1; }
  done
fi

tests=OFF
[ "$mode" = test ] && tests=ON
PKG_CONFIG_PATH=$prefix/lib/pkgconfig emcmake cmake -S . -B build/web -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_ROOT_PATH="$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="node;--no-experimental-fetch" \
  -DBRELTOMI_TESTS=$tests -DBRELTOMI_BENCH=OFF -DBRELTOMI_SOUND_TESTS=OFF >/dev/null
cmake --build build/web

# The page: its own files, the program's module and the terminal widget.
site=build/web/site
rm -rf "$site"
mkdir -p "$site/xterm"
cp web/index.html web/style.css web/page.js web/tone-worklet.js "$site/"
cp build/web/src/breltomi.js build/web/src/breltomi.wasm build/web/src/breltomi.worker.js "$site/"
cp web/node_modules/@xterm/xterm/lib/xterm.mjs web/node_modules/@xterm/xterm/css/xterm.css \
   web/node_modules/@xterm/addon-fit/lib/addon-fit.mjs "$site/xterm/"

case $mode in
  build) echo "the page is in $top/$site" ;;
  serve) exec node web/serve.mjs "$site" "$port" ;;
  test)
    echo "=== web: unit suites in Node.js"
    ctest --test-dir build/web --output-on-failure -j"$(nproc)" </dev/null
    echo "=== web: the page in headless Chromium"
    BRELTOMI_SITE=$top/$site node --test web/tests/*.test.mjs </dev/null
    ;;
esac
