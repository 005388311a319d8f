# IBM Z, big-endian: cmake --toolchain cmake/s390x.cmake
set(BRELTOMI_CROSS_TRIPLET s390x-linux-gnu)
set(BRELTOMI_CROSS_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
