#!/usr/bin/env bash
# mmdebstrap's extract hook for the sysroot cross-arch.sh makes:
#   cross-sysroot-hook.sh SYSROOT
# Runs once the packages are extracted into SYSROOT, while they are still in
# its apt cache. It
# - adds libpulse-dev without its dependencies: the program loads the sound
#   server's client library at run time and needs only its headers, which
#   are the same on every architecture (its dependencies would bring GLib's
#   development files and Python);
# - gathers the packages' symbols and shlibs files into SYSROOT/DEBIAN, where
#   dpkg-shlibdeps looks for those of a library found in a package build tree
#   (SYSROOT, to it): so a package built against the sysroot depends on the
#   versions of ARCH's libraries its symbols need;
# - lists the packages, with their versions, in SYSROOT/.breltomi-packages.
set -euo pipefail
root=$1
debs="$root/var/cache/apt/archives"
(cd "$debs" && APT_CONFIG=$MMDEBSTRAP_APT_CONFIG apt-get download -qq libpulse-dev)
dpkg-deb -x "$debs"/libpulse-dev_*.deb "$root"

mkdir -p "$root/DEBIAN"
: >"$root/DEBIAN/symbols"
: >"$root/DEBIAN/shlibs"
: >"$root/.breltomi-packages"
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
for deb in "$debs"/*.deb; do
  dpkg-deb --show --showformat='${Package} ${Version} ${Architecture}\n' "$deb" \
    >>"$root/.breltomi-packages"
  rm -rf "${control:?}"/*
  dpkg-deb -e "$deb" "$control"
  for f in symbols shlibs; do
    if [ -f "$control/$f" ]; then
      cat "$control/$f" >>"$root/DEBIAN/$f"
    fi
  done
done
