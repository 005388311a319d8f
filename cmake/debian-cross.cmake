# Cross builds with Debian's cross compiler g++-TRIPLET against a sysroot of
# the target architecture's own Debian packages, build/sysroot-ARCH, which
# scripts/cross-arch.sh makes. The including file sets BRELTOMI_CROSS_ARCH
# (Debian's name of the architecture), BRELTOMI_CROSS_TRIPLET (the
# compiler's), BRELTOMI_CROSS_PROCESSOR, BRELTOMI_CROSS_QEMU (qemu-user's name
# of the processor), and BRELTOMI_CROSS_MULTIARCH where the libraries' folder
# is not named after the triplet.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${BRELTOMI_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${BRELTOMI_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BRELTOMI_CROSS_TRIPLET}-g++)
if(NOT BRELTOMI_CROSS_MULTIARCH)
  set(BRELTOMI_CROSS_MULTIARCH ${BRELTOMI_CROSS_TRIPLET})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${BRELTOMI_CROSS_MULTIARCH})
get_filename_component(breltomi_sysroot
  "${CMAKE_CURRENT_LIST_DIR}/../build/sysroot-${BRELTOMI_CROSS_ARCH}" ABSOLUTE)
if(NOT EXISTS "${breltomi_sysroot}/.breltomi-sysroot")
  message(FATAL_ERROR "no sysroot at ${breltomi_sysroot}: "
                      "bash scripts/cross-test.sh ${BRELTOMI_CROSS_ARCH} makes it")
endif()
set(CMAKE_SYSROOT ${breltomi_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The libraries' .pc files in the sysroot, their paths taken inside it.
set(ENV{PKG_CONFIG_LIBDIR} "${breltomi_sysroot}/usr/lib/${BRELTOMI_CROSS_MULTIARCH}/pkgconfig:${breltomi_sysroot}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${breltomi_sysroot}")
unset(ENV{PKG_CONFIG_PATH})

# The C library from the sysroot, headers and all. Debian's cross compiler
# searches its own copy of it (libc6-dev-ARCH-cross, in /usr/TRIPLET/include)
# before the sysroot's header folders: the compiler's search list is taken
# whole without that copy, so that the C++ headers still come first and find
# the sysroot's C headers after them.
function(breltomi_sysroot_includes lang var)
  execute_process(
    COMMAND ${BRELTOMI_CROSS_TRIPLET}-g++ --sysroot=${breltomi_sysroot} -x ${lang} -E -v /dev/null
    OUTPUT_QUIET ERROR_VARIABLE out RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${BRELTOMI_CROSS_TRIPLET}-g++ does not run: ${out}")
  endif()
  string(REGEX REPLACE ".*#include <...> search starts here:\n(.*)\nEnd of search list.*" "\\1"
         dirs "${out}")
  string(REGEX REPLACE "\n" ";" dirs "${dirs}")
  set(flags "-nostdinc")
  foreach(dir IN LISTS dirs)
    string(STRIP "${dir}" dir)
    get_filename_component(dir "${dir}" REALPATH)
    if(NOT dir STREQUAL "/usr/${BRELTOMI_CROSS_TRIPLET}/include")
      string(APPEND flags " -isystem ${dir}")
    endif()
  endforeach()
  string(FIND "${flags} " " -isystem ${breltomi_sysroot}/usr/include " found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${BRELTOMI_CROSS_TRIPLET}-g++ does not search ${breltomi_sysroot}/usr/include")
  endif()
  set(${var} "${flags}" PARENT_SCOPE)
endfunction()
breltomi_sysroot_includes(c CMAKE_C_FLAGS_INIT)
breltomi_sysroot_includes(c++ CMAKE_CXX_FLAGS_INIT)
# The linker likewise: the sysroot's start files (-B) and libraries (-L) come
# before the compiler's copy; the libraries' own dependencies are found there.
# Code that would need text relocations fails the link (-z text).
set(breltomi_libdirs
  ${breltomi_sysroot}/usr/lib/${BRELTOMI_CROSS_MULTIARCH} ${breltomi_sysroot}/lib/${BRELTOMI_CROSS_MULTIARCH})
list(JOIN breltomi_libdirs ":" breltomi_rpath_link)
set(breltomi_link_flags "-B${breltomi_sysroot}/usr/lib/${BRELTOMI_CROSS_MULTIARCH}/")
foreach(dir IN LISTS breltomi_libdirs)
  string(APPEND breltomi_link_flags " -L${dir}")
endforeach()
string(APPEND breltomi_link_flags " -Wl,-rpath-link,${breltomi_rpath_link} -Wl,-z,text")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${breltomi_link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${breltomi_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${breltomi_link_flags}")

# Test discovery and the tests themselves run under qemu-user, with the
# sysroot as its root: the loader, the C library and every library the
# program opens at run time all come from the sysroot, one build of each.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${BRELTOMI_CROSS_QEMU} -L ${breltomi_sysroot}
    ${BRELTOMI_CROSS_QEMU_OPTIONS})
