# 32-bit MIPS, little-endian: cmake --toolchain cmake/mipsel.cmake (scripts/cross-test.sh mipsel makes its sysroot)
set(BRELTOMI_CROSS_ARCH mipsel)
set(BRELTOMI_CROSS_TRIPLET mipsel-linux-gnu)
set(BRELTOMI_CROSS_PROCESSOR mipsel)
set(BRELTOMI_CROSS_QEMU mipsel)
# 32-bit MIPS has no 64-bit atomic instructions: GCC calls libatomic for them.
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT -latomic)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
