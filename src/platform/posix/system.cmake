# Linux: the sound libraries' and the message bus library's headers only,
# since ALSA, the sound server's client library and libdbus (for rtkit) are
# loaded at run time, on the audio thread (a cross build's sysroot holds
# libpulse-dev without the library).
pkg_check_modules(ALSA REQUIRED alsa)
pkg_check_modules(PULSE REQUIRED libpulse)
pkg_check_modules(DBUS REQUIRED dbus-1)
set(BRELTOMI_SYSTEM_INCLUDE_DIRS ${PULSE_INCLUDE_DIRS} ${ALSA_INCLUDE_DIRS} ${DBUS_INCLUDE_DIRS})
set(BRELTOMI_SYSTEM_LIBRARIES ${CMAKE_DL_LIBS})
# Every source of posix/.
file(GLOB BRELTOMI_SYSTEM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
# The C++ runtime linked into the program: mapping and relocating libstdc++ at
# every start would take about half a millisecond of the first prompt's time. Not
# under the sanitizers (Debug), whose runtimes expect the shared one.
set(BRELTOMI_SYSTEM_PROGRAM_LINK_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-static-libstdc++ -static-libgcc>)
