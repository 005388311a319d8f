#!/usr/bin/env bash
# Builds the release binary and the Debian package:
#   bash scripts/package.sh          build/release/breltomi_*_amd64.deb
#   bash scripts/package.sh ARCH     build/package-ARCH/breltomi_*_ARCH.deb, with the
#                                    cross compiler; arm64 or s390x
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
. scripts/cross-arch.sh
cross_arch "$arch" dpkg-dev
build="build/package-$arch"
cmake -S . -B "$build" -G Ninja --toolchain "cmake/$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DBRELTOMI_TESTS=OFF -DBRELTOMI_BENCH=OFF -DBRELTOMI_FUZZ=OFF \
  -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch" >/dev/null
cmake --build "$build" --target breltomi
# dpkg-shlibdeps reads the binary with the architecture's objdump and finds
# its libraries in the architecture's multiarch directories.
(cd "$build" && DEB_HOST_ARCH="$arch" OBJDUMP="$triplet-objdump" cpack -G DEB)
