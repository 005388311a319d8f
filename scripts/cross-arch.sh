# Sourced by cross-test.sh and package.sh: `cross_arch ARCH` sets `triplet`
# for a supported Debian architecture, adds the architecture to dpkg, and
# installs what is missing of the cross compiler and the architecture's C
# library, with the packages given after ARCH.
cross_arch() {
  local arch=$1
  shift
  case "$arch" in
    arm64) triplet=aarch64-linux-gnu ;;
    s390x) triplet=s390x-linux-gnu ;;  # big-endian
    *)
      echo "unsupported architecture: $arch (arm64 or s390x)" >&2
      exit 2
      ;;
  esac
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $sudo dpkg --add-architecture "$arch"
  fi
  # The architecture's C library must be the same version as the build
  # machine's (multiarch packages of one name share a version); naming it
  # keeps apt from upgrading the build machine's to match a newer one.
  local libc_version
  libc_version=$(dpkg-query -W -f='${Version}' libc6)
  bash scripts/install-deps.sh "g++-$triplet" "binutils-$triplet" "libc6:$arch=$libc_version" \
    "libasound2-dev:$arch" "libmpfr-dev:$arch" "libgmp-dev:$arch" "$@"
}
