# A browser: WebAssembly built with Emscripten, the program on a Web Worker of
# its own (a POSIX thread of Emscripten's) so that its waits sleep on
# Atomics.wait while the page's thread stays free for the terminal widget and
# the sound. Emscripten's threads and its in-memory files are POSIX ones: the
# browser's threads and files are posix/'s code on them.
file(GLOB BRELTOMI_SYSTEM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(APPEND BRELTOMI_SYSTEM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../posix/posix_file_system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../posix/thread.cpp)
set(BRELTOMI_SYSTEM_INCLUDE_DIRS)
set(BRELTOMI_SYSTEM_LIBRARIES)

# Every object is built for shared memory and with C++ exceptions (a run ends
# by throwing, and Emscripten's default ignores throws), with what the C++
# library lacks of C++20 put in front.
target_compile_options(breltomi_options INTERFACE
  -pthread -fexceptions "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/library_gaps.h")
target_link_options(breltomi_options INTERFACE -pthread -fexceptions)

# The program as a module the page imports: main() runs on a worker of its
# own; the tick and the audio thread take two more from a pool made at start,
# so that making them does not wait on the page's thread. Memory of one fixed
# size, so that the page's views of it (the key ring) stay valid. E.TXT stays
# in Emscripten's file system, where the page reads it after the run.
set(BRELTOMI_SYSTEM_PROGRAM_LINK_OPTIONS
  -sPROXY_TO_PTHREAD -sPTHREAD_POOL_SIZE=3 -sEXIT_RUNTIME -sINITIAL_MEMORY=64MB
  -sMODULARIZE -sEXPORT_ES6 -sEXPORT_NAME=createBreltomi -sENVIRONMENT=web,worker
  -sEXPORTED_FUNCTIONS=_main,_breltomi_key_ring,_breltomi_tone_ring -sEXPORTED_RUNTIME_METHODS=FS
)
