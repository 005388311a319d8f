# 64-bit RISC-V: cmake --toolchain cmake/riscv64.cmake (scripts/cross-test.sh riscv64 makes its sysroot)
set(BRELTOMI_CROSS_ARCH riscv64)
set(BRELTOMI_CROSS_TRIPLET riscv64-linux-gnu)
set(BRELTOMI_CROSS_PROCESSOR riscv64)
set(BRELTOMI_CROSS_QEMU riscv64)
# Debian 13 is the first release with riscv64 packages, and a sysroot is made
# of the build machine's own release: Debian 12's cross linker cannot take
# Debian 13's static libraries in (it crashes on googletest's and gives
# MPFR's text relocations in a PIE).
set(BRELTOMI_CROSS_DEBIAN 13)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
