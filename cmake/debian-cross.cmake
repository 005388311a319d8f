# Cross builds with Debian's cross compilers and the libraries of another
# architecture installed beside the build machine's own (multiarch). The
# including file sets BRELTOMI_CROSS_TRIPLET and BRELTOMI_CROSS_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${BRELTOMI_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${BRELTOMI_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BRELTOMI_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${BRELTOMI_CROSS_TRIPLET})
# The libraries' .pc files of that architecture, and the ones shared by all.
set(ENV{PKG_CONFIG_LIBDIR}
    /usr/lib/${BRELTOMI_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
# Test discovery and the tests themselves run under qemu-user. Its root is /:
# the loader and the C library then both come from the architecture's libc6
# (multiarch). With the cross compiler's directory as root instead, the loader
# would be the cross package's while the libraries the program links (libasound
# and through it libc.so.6) are found through the loader's cache in the
# multiarch directories, a C library of another build than its loader; with
# Debian 12's packages that made the first pthread_create and every fork loop
# for ever inside the C library.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${BRELTOMI_CROSS_PROCESSOR} -L /)
