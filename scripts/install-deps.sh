#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those
# that are missing. Runs apt-get update once, and only when something is missing.
# Packages named as arguments are installed too (NAME, NAME:ARCH or NAME=VERSION);
# after --only, those alone.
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
  "$@"
)

$only && packages=("$@")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "${p%%=*}" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
