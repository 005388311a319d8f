# 32-bit x86 (i686): cmake --toolchain cmake/i386.cmake (scripts/cross-test.sh i386 makes its sysroot)
set(BRELTOMI_CROSS_ARCH i386)
set(BRELTOMI_CROSS_TRIPLET i686-linux-gnu)
set(BRELTOMI_CROSS_PROCESSOR i686)
set(BRELTOMI_CROSS_QEMU i386)
set(BRELTOMI_CROSS_MULTIARCH i386-linux-gnu)
# Debian's static GMP for i386 holds assembly that is not position-independent:
# linked into the program, a PIE, it would need the loader to write into its
# code (text relocations). Its shared library is position-independent, so here
# the program loads MPFR and GMP at start.
set(BRELTOMI_STATIC_MPFR OFF)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
