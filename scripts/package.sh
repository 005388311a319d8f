#!/usr/bin/env bash
# Builds the release binary and the Debian package:
#   bash scripts/package.sh          build/release/breltomi_*_amd64.deb
#   bash scripts/package.sh arm64    build/package-arm64/breltomi_*_arm64.deb, with the
#                                    cross compiler (installed as scripts/cross-test.sh does)
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
bash scripts/install-deps.sh
if [ -z "$arch" ] || [ "$arch" = "$(dpkg --print-architecture)" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target breltomi
  (cd build/release && cpack -G DEB)
  exit 0
fi
case "$arch" in
  arm64) triplet=aarch64-linux-gnu ;;
  *)
    echo "usage: bash scripts/package.sh [arm64]" >&2
    exit 2
    ;;
esac
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  $sudo dpkg --add-architecture "$arch"
fi
libc_version=$(dpkg-query -W -f='${Version}' libc6)
bash scripts/install-deps.sh "g++-$triplet" "binutils-$triplet" "libc6:$arch=$libc_version" \
  "libasound2-dev:$arch" "libmpfr-dev:$arch" "libgmp-dev:$arch" dpkg-dev
build="build/package-$arch"
cmake -S . -B "$build" -G Ninja --toolchain "cmake/$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DBRELTOMI_TESTS=OFF -DBRELTOMI_BENCH=OFF -DBRELTOMI_FUZZ=OFF \
  -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch" >/dev/null
cmake --build "$build" --target breltomi
# dpkg-shlibdeps reads the binary with the architecture's objdump and finds
# its libraries in the architecture's multiarch directories.
(cd "$build" && DEB_HOST_ARCH="$arch" OBJDUMP="$triplet-objdump" cpack -G DEB)
