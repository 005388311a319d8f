#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those
# that are missing. Runs apt-get update once, and only when something is missing.
# Packages named as arguments are installed too (NAME, NAME:ARCH or NAME=VERSION);
# after --only, those alone. The list's own packages come with what they
# depend on but not with what they recommend: on a new Debian 12 that would
# be 80 packages more that nothing here uses (Mesa and video drivers, LLVM's
# tools, make, manual pages), 105 MB more to fetch.
set -euo pipefail
only=false
if [ "${1:-}" = --only ]; then
  only=true
  shift
fi

packages=(
  g++ cmake ninja-build pkg-config
  libasound2-dev        # the tone generator's audio output
  libpulse-dev          # its direct way to a sound server (headers; loaded at run time)
  libdbus-1-dev         # real-time scheduling through rtkit (headers; loaded at run time)
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  libvterm-dev          # a real terminal emulator that renders the screen in tests
  tmux                  # and one that folds its rows anew on a new width
  libeigen3-dev         # independent eigenvalues to check the numerics against
  libmpfr-dev libgmp-dev  # the extended arithmetic, correctly rounded in software
  clang libclang-rt-14-dev  # libFuzzer for the fuzz targets
  clang-format          # the formatting check, the test script's first step
  util-linux            # setpriv, for the permission tests run as another user
  # Sound servers the tests start privately, with ALSA's plugin that reaches them
  pulseaudio pulseaudio-utils libasound2-plugins
  pipewire wireplumber pipewire-pulse dbus
  rtkit                 # without it no stream opens on the tests' PipeWire servers
)

$only && packages=()
# missing NAME...: those not installed.
missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "${p%%=*}" 2>/dev/null | grep -q 'ok installed' || echo "$p"
  done
}
mapfile -t missing_own < <(missing "${packages[@]}")
mapfile -t missing_named < <(missing "$@")

if ((${#missing_own[@]} + ${#missing_named[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing_own[*]} ${missing_named[*]}"
  $sudo apt-get update -qq
  install=($sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq)
  ((${#missing_own[@]} == 0)) || "${install[@]}" --no-install-recommends "${missing_own[@]}"
  ((${#missing_named[@]} == 0)) || "${install[@]}" "${missing_named[@]}"
fi
