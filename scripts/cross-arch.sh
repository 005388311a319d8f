# Sourced by cross-test.sh and package.sh. `cross_arch ARCH`, for a Debian
# architecture that has a toolchain file cmake/ARCH.cmake:
# - installs on the build machine what is missing of Debian's cross compiler
#   for ARCH, qemu-user and mmdebstrap, which install beside the machine's own
#   packages without tying their versions;
# - makes build/sysroot-ARCH, a folder of ARCH's own Debian packages (its C
#   library and the libraries the program and its tests build on),
#   extracted, never installed into the machine's dpkg. So the
#   build machine's C library, whatever security update it has, never has to
#   match ARCH's, and the suites of architectures the security archive does not
#   carry (s390x, armel, mips64el, mipsel) build as well as the others.
# Sets triplet, multiarch and qemu (read from cmake/ARCH.cmake) and sysroot.
cross_arch() {
  local arch=$1
  local toolchain="cmake/$arch.cmake"
  if [ ! -f "$toolchain" ]; then
    echo "unsupported architecture: $arch (one of: $(cross_arches))" >&2
    exit 2
  fi
  triplet=$(cross_setting "$toolchain" TRIPLET)
  multiarch=$(cross_setting "$toolchain" MULTIARCH)
  multiarch=${multiarch:-$triplet}
  qemu=$(cross_setting "$toolchain" QEMU)
  # The sysroot is of the build machine's own Debian release, the one its
  # cross compiler and linker come from.
  local suite release needs
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  release=$(. /etc/os-release && echo "${VERSION_ID%%.*}")
  needs=$(cross_setting "$toolchain" DEBIAN)
  if [ -n "$needs" ] && [ "${release:-0}" -lt "$needs" ]; then
    echo "$arch needs a Debian $needs build machine; this one is Debian ${release:-?} ($suite)" >&2
    exit 77
  fi
  # The build tools, the cross compiler, and the programs of the build machine
  # that the tests start (tmux, setpriv, dbus-daemon).
  bash scripts/install-deps.sh --only cmake ninja-build pkg-config tmux util-linux dbus-daemon \
    "g++-$triplet" "binutils-$triplet" qemu-user mmdebstrap
  sysroot="$PWD/build/sysroot-$arch"
  # What the program and its tests are built on; libpulse-dev's headers are
  # added by the extract hook, without the libraries behind them.
  cross_sysroot "$arch" "$suite" libc6-dev libstdc++6 libasound2-dev libdbus-1-dev libmpfr-dev \
    libgmp-dev libgtest-dev libgmock-dev libvterm-dev libeigen3-dev
}

# The Debian architectures that have a toolchain file.
cross_arches() {
  local f
  for f in cmake/*.cmake; do
    grep -q '^set(BRELTOMI_CROSS_TRIPLET ' "$f" && basename "$f" .cmake
  done | sort | tr '\n' ' '
}

# cross_setting FILE NAME: the value of set(BRELTOMI_CROSS_NAME value) there.
cross_setting() {
  sed -n "s/^set(BRELTOMI_CROSS_$2 \\([^ )]*\\))\$/\\1/p" "$1"
}

# cross_debian_sources SUITE: the machine's apt sources of Debian's own
# archive for SUITE (its mirror, the updates and the security archive) as
# sources.list lines, read from apt's index targets so that the same mirrors
# serve the sysroot.
cross_debian_sources() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(ORIGIN)' \
    'Identifier: Packages' 2>/dev/null |
    awk -v suite="$1" '$4 == "Debian" && ($2 == suite || index($2, suite "-") == 1) {
           k = $1 " " $2
           if (!seen[k " " $3]++) c[k] = c[k] " " $3 }
         END { for (k in c) print "deb " k c[k] }' | sort
}

# cross_sysroot ARCH SUITE PACKAGE...: makes $sysroot from SUITE's packages
# of ARCH and their dependencies, unless it already holds that set.
cross_sysroot() {
  local arch=$1 suite=$2
  shift 2
  # Bump when the way the sysroot is laid out changes.
  local want="layout 3; $suite $arch: $*"
  local stamp="$sysroot/.breltomi-sysroot"
  if [ -f "$stamp" ] && [ "$(head -n 1 "$stamp")" = "$want" ]; then
    return
  fi
  local sources
  sources=$(cross_debian_sources "$suite")
  if [ -z "$sources" ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    sources=$(cross_debian_sources "$suite")
  fi
  if [ -z "$sources" ]; then
    echo "no Debian archive among the machine's apt sources" >&2
    exit 1
  fi
  echo "making $sysroot ($suite $arch)"
  local new="$sysroot.new"
  rm -rf "$new"
  mkdir -p "$(dirname "$sysroot")"
  local include
  include=$(IFS=,; echo "$*")
  # extract: the packages are unpacked and none of their scripts run, so no
  # emulator is needed; chrootless: nothing runs inside the sysroot, and its
  # files belong to whoever runs this (root or not). The hook adds header-only
  # packages and the packages' symbols files while the downloaded packages are
  # still there.
  if ! mmdebstrap --quiet --mode=chrootless --variant=extract --arch="$arch" --include="$include" \
    --extract-hook="bash '$PWD/scripts/cross-sysroot-hook.sh' \"\$1\"" \
    "$suite" "$new" - <<<"$sources" >"$new.log" 2>&1; then
    cat "$new.log" >&2
    echo "mmdebstrap failed for $arch: see $new.log" >&2
    exit 1
  fi
  rm -f "$new.log"
  # Absolute symbolic links (libm.so -> /lib/ARCH/libm.so.6) would lead the
  # linker and qemu out of the sysroot into the build machine: made relative.
  local link target
  while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -s -m --relative-to="$(dirname "$link")" "$new$target")" "$link"
  done < <(find "$new" -path "$new/dev" -prune -o -type l -lname '/*' -print0)
  rm -rf "$new/dev"
  # Where the packages ship the merged /usr alone (Debian 13), the top
  # folders the linker scripts and the loader's path name are made links.
  local d
  for d in bin sbin lib lib32 lib64 libx32; do
    if [ -d "$new/usr/$d" ] && [ ! -e "$new/$d" ] && [ ! -L "$new/$d" ]; then
      ln -s "usr/$d" "$new/$d"
    fi
  done
  # An empty loader cache of the sysroot's own: without one, qemu hands the
  # loader the build machine's /etc/ld.so.cache, whose entries name the build
  # machine's folders. The loader then searches its default folders, the
  # sysroot's.
  : >"$new/etc/ld.so.cache"
  { echo "$want"; cat "$new/.breltomi-packages"; } >"$new/.breltomi-sysroot.tmp"
  rm -f "$new/.breltomi-packages"
  mv "$new/.breltomi-sysroot.tmp" "$new/.breltomi-sysroot"
  rm -rf "$sysroot"
  mv "$new" "$sysroot"
}

# cross_configure ARCH BUILD CMAKE-ARGUMENT...: configures BUILD with
# cmake/ARCH.cmake. The compiler's flags and the sysroot's paths are cached at
# a tree's first configure, so a tree made with another toolchain file or
# sysroot starts afresh.
cross_configure() {
  local arch=$1 build=$2
  shift 2
  local key
  key=$(cat cmake/debian-cross.cmake "cmake/$arch.cmake" "$sysroot/.breltomi-sysroot" | sha256sum)
  local fresh=()
  if [ "$(cat "$build/.breltomi-toolchain" 2>/dev/null)" != "$key" ]; then
    fresh=(--fresh)
  fi
  cmake "${fresh[@]}" -S . -B "$build" -G Ninja --toolchain "cmake/$arch.cmake" "$@" >/dev/null
  echo "$key" >"$build/.breltomi-toolchain"
}
