# 32-bit Arm, soft floating point (ARMv5TE and later): cmake --toolchain cmake/armel.cmake (scripts/cross-test.sh armel makes its sysroot)
set(BRELTOMI_CROSS_ARCH armel)
set(BRELTOMI_CROSS_TRIPLET arm-linux-gnueabi)
set(BRELTOMI_CROSS_PROCESSOR arm)
set(BRELTOMI_CROSS_QEMU arm)
# ARMv5 has no 64-bit atomic instructions: GCC calls libatomic for them.
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT -latomic)
# Debian's static GMP for armel holds assembly that is not position-independent
# (as for i386): the program loads MPFR and GMP at start.
set(BRELTOMI_STATIC_MPFR OFF)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
