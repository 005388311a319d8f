# Linux: the sound libraries' headers only, since ALSA and the sound server's
# client library are loaded at run time, on the audio thread (a cross build's
# sysroot holds libpulse-dev without the library).
pkg_check_modules(ALSA REQUIRED alsa)
pkg_check_modules(PULSE REQUIRED libpulse)
set(BRELTOMI_SYSTEM_INCLUDE_DIRS ${PULSE_INCLUDE_DIRS} ${ALSA_INCLUDE_DIRS})
set(BRELTOMI_SYSTEM_LIBRARIES ${CMAKE_DL_LIBS})
# Every source of posix/.
file(GLOB BRELTOMI_SYSTEM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
# The C++ runtime linked into the program: mapping and relocating libstdc++ at
# every start would take about half a millisecond of the first prompt's time. Not
# under the sanitizers (Debug), whose runtimes expect the shared one.
set(BRELTOMI_SYSTEM_PROGRAM_LINK_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-static-libstdc++ -static-libgcc>)
