# Windows: the console, files, threads and waits of the Windows API, and the
# tone generator's stream through WASAPI (COM). Built with mingw-w64
# (cmake/mingw-w64.cmake), for Windows 10 and later.
target_compile_definitions(breltomi_options INTERFACE
  _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
# The sound stream (COM, and the formats named by kernel streaming), the timer's resolution, the audio thread's
# scheduling class and the wait on an address.
set(BRELTOMI_SYSTEM_LIBRARIES ole32 ksuser winmm avrt synchronization)
set(BRELTOMI_SYSTEM_INCLUDE_DIRS "")
# Every source of windows/.
file(GLOB BRELTOMI_SYSTEM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
# Everything linked in, the C++ runtime and the threads library too: the
# program needs no DLL but the system's own.
set(BRELTOMI_SYSTEM_PROGRAM_LINK_OPTIONS -static)
