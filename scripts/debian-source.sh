#!/usr/bin/env bash
# debian-source.sh DIR PACKAGE...: unpacks the Debian source of each package
# into DIR/PACKAGE (skipped when already there), for the builds of GMP and
# MPFR for other systems, with the mends of scripts/patches/PACKAGE/ applied. The machine's apt configuration is left as it is:
# the source lines are made from its own package lines and kept, with the
# lists they bring, in a private folder that apt is pointed at with -o.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
dest=$1
shift
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

wanted=()
for p in "$@"; do
  [ -d "$dest/$p" ] || wanted+=("$p")
done
((${#wanted[@]})) || exit 0

command -v dpkg-source >/dev/null || bash "$scripts/install-deps.sh" dpkg-dev

apt_dir="$dest/.apt"
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"
# The machine's own package lines, as source lines: one-line entries and
# deb822 stanzas alike.
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$apt_dir/sources.list"
fi
for f in /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt_dir/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/parts/$(basename "$f")"
done

apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
)
apt-get "${apt_options[@]}" update -qq
work=$(mktemp -d "$dest/.unpack.XXXXXX")
for p in "${wanted[@]}"; do
  (cd "$work" && apt-get "${apt_options[@]}" source -qq "$p" >/dev/null)
  unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  for patch in "$scripts/patches/$p"/*.patch; do
    [ -f "$patch" ] && patch -s -d "$unpacked" -p1 <"$patch"
  done
  mv "$unpacked" "$dest/$p"
  rm -rf "${work:?}"/*
done
rmdir "$work"
