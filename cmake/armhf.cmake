# 32-bit Arm with hardware floating point (ARMv7): cmake --toolchain cmake/armhf.cmake (scripts/cross-test.sh armhf makes its sysroot)
set(BRELTOMI_CROSS_ARCH armhf)
set(BRELTOMI_CROSS_TRIPLET arm-linux-gnueabihf)
set(BRELTOMI_CROSS_PROCESSOR arm)
set(BRELTOMI_CROSS_QEMU arm)
# Debian's static GMP for armhf holds assembly that is not position-independent
# (as for i386): the program loads MPFR and GMP at start.
set(BRELTOMI_STATIC_MPFR OFF)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
