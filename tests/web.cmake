# The suites built for the browser's system run in Node.js: those of the
# code that needs no system of its own (the text, the numerics, the music,
# the console's printing and key reading, and the platform code every system
# shares). The whole program, its terminal and its sound are tested in the
# page, in headless Chromium (web/tests/).
add_subdirectory(/usr/src/googletest ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main gmock gmock_main)
  target_compile_options(${target} PRIVATE -pthread -fexceptions)
endforeach()
include(GoogleTest)

# Node.js runs each suite's main() on a worker of its own, as the page does,
# with workers for the threads a test starts made before it.
set(web_test_link_options -sPROXY_TO_PTHREAD -sPTHREAD_POOL_SIZE=4 -sEXIT_RUNTIME -sINITIAL_MEMORY=128MB
    -sENVIRONMENT=node,worker -sNODEJS_CATCH_EXIT=0)

add_library(breltomi_web_test_support STATIC
  support/fake_terminal.cpp support/faulty_file_system.cpp support/simulated_tick.cpp
  support/program_tunes.cpp support/screen_checks.cpp)
target_link_libraries(breltomi_web_test_support PUBLIC breltomi_app GTest::gtest)
target_include_directories(breltomi_web_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

function(breltomi_web_suite name)
  cmake_parse_arguments(suite "" "TIMEOUT;FILTER" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name}_tests ${suite_SOURCES})
  target_link_libraries(${name}_tests PRIVATE breltomi_web_test_support GTest::gtest_main
                                              ${suite_LIBRARIES})
  target_link_options(${name}_tests PRIVATE ${web_test_link_options})
  if(NOT suite_FILTER)
    set(suite_FILTER "*")
  endif()
  gtest_discover_tests(${name}_tests TEST_FILTER ${suite_FILTER}
    PROPERTIES TIMEOUT ${suite_TIMEOUT} DISCOVERY_TIMEOUT 60)
endfunction()

file(GLOB text_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/text/*_test.cpp)
breltomi_web_suite(text SOURCES ${text_sources} TIMEOUT 30)
file(GLOB numerics_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/numerics/*_test.cpp)
pkg_check_modules(EIGEN3 REQUIRED eigen3)
breltomi_web_suite(numerics SOURCES ${numerics_sources} LIBRARIES breltomi_mpfr TIMEOUT 120)
target_include_directories(numerics_tests PRIVATE ${EIGEN3_INCLUDE_DIRS})
file(GLOB music_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/music/*_test.cpp)
breltomi_web_suite(music SOURCES ${music_sources} TIMEOUT 30)
breltomi_web_suite(console SOURCES console/key_reader_test.cpp console/print_test.cpp TIMEOUT 30)
# (The square wave's spectrum test needs std::cyl_bessel_i, which this C++
# library lacks.)
# Emscripten's clock() counts the time that passed, not the processor's: a
# parked tick's processor time is measured in the page's test instead.
breltomi_web_suite(platform SOURCES platform/tick_steady_test.cpp platform/tone_renderer_test.cpp
                   FILTER "-SteadyTick.ParkedTickUsesNoProcessor" TIMEOUT 60)

# The browser's own platform code that runs without a page.
breltomi_web_suite(web SOURCES web/web_pcm_test.cpp TIMEOUT 30)

# The three tunes' entries, for the page's test of what it played.
add_executable(tune_entries web/tune_entries.cpp)
target_link_libraries(tune_entries PRIVATE breltomi_web_test_support)
target_link_options(tune_entries PRIVATE ${web_test_link_options})
