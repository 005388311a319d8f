#!/usr/bin/env bash
# Builds the release binary and the Debian package (build/release/breltomi_*.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target breltomi
(cd build/release && cpack -G DEB)
