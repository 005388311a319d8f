#!/usr/bin/env bash
# Builds the release binary and the Debian package:
#   bash scripts/package.sh          build/release/breltomi_*_amd64.deb
#   bash scripts/package.sh ARCH     build/package-ARCH/breltomi_*_ARCH.deb, with the
#                                    cross compiler against build/sysroot-ARCH
#                                    (see scripts/cross-arch.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
# dpkg-shlibdeps (dpkg-dev) and file, which CPack runs on the binary to find
# what it depends on.
if [ -z "$arch" ] || [ "$arch" = "$(dpkg --print-architecture)" ]; then
  bash scripts/install-deps.sh dpkg-dev file
  cmake --preset release >/dev/null
  cmake --build --preset release --target breltomi
  (cd build/release && cpack -G DEB)
  exit 0
fi
. scripts/cross-arch.sh
cross_arch "$arch"
bash scripts/install-deps.sh --only dpkg-dev file
build="build/package-$arch"
# dpkg-shlibdeps finds the program's libraries in the sysroot (the private
# folders) and their symbols files in its DEBIAN folder, where the sysroot's
# extract hook gathered them; it reads the binary with ARCH's objdump.
cross_configure "$arch" "$build" -DCMAKE_BUILD_TYPE=Release -DBRELTOMI_WERROR=ON \
  -DBRELTOMI_TESTS=OFF -DBRELTOMI_BENCH=OFF -DBRELTOMI_FUZZ=OFF \
  -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch" \
  "-DCPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS=$sysroot/lib/$multiarch;$sysroot/usr/lib/$multiarch"
cmake --build "$build" --target breltomi
(cd "$build" && DEB_HOST_ARCH="$arch" OBJDUMP="$triplet-objdump" cpack -G DEB)
