# 64-bit Arm (Raspberry Pi 4 and 5, Arm servers): cmake --toolchain cmake/arm64.cmake
set(BRELTOMI_CROSS_TRIPLET aarch64-linux-gnu)
set(BRELTOMI_CROSS_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
