# Windows on x86-64 with Debian's mingw-w64 cross compiler, its POSIX-thread
# variant (the win32-thread one has no std::mutex or atomic waits):
#   cmake --toolchain cmake/mingw-w64.cmake -DBRELTOMI_WINDOWS_DEPS=PREFIX
# PREFIX holds GMP, MPFR and GoogleTest built for Windows (scripts/windows.sh
# builds them, by default into build/windows-deps). Programs and tests run
# under Wine (scripts/windows/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT BRELTOMI_WINDOWS_DEPS)
  set(BRELTOMI_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRELTOMI_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${BRELTOMI_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${BRELTOMI_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
unset(ENV{PKG_CONFIG_PATH})

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run.sh)
