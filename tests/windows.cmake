# The suites built for Windows, run under Wine: the toolchain
# (cmake/mingw-w64.cmake) names it as the emulator. The tests and support
# code that need a POSIX system are left out; the whole program is tested
# under Wine from a Linux build instead (tests/windows/, scripts/windows.sh).
# Each suite is one test, one start of Wine: a failing case is named in its
# output.
find_package(GTest REQUIRED)

set(portable_support fake_terminal faulty_file_system simulated_tick spectrum program_tunes)
list(TRANSFORM portable_support PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/support/)
list(TRANSFORM portable_support APPEND .cpp)
add_library(breltomi_test_support STATIC ${portable_support})
target_link_libraries(breltomi_test_support PUBLIC breltomi_app GTest::gtest)
target_include_directories(breltomi_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# Eigen is headers only, the same for every target: the build machine's.
add_library(breltomi_eigen INTERFACE)
target_include_directories(breltomi_eigen SYSTEM INTERFACE /usr/include/eigen3)

# A private prefix made once, and a wineserver kept for the whole run, so
# that each test starts Wine in tens of milliseconds.
set(wine_prefix ${CMAKE_BINARY_DIR}/wine)
set(wine_environment WINEPREFIX=${wine_prefix})
add_test(NAME wine_up COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows/wine-run.sh --up)
add_test(NAME wine_down COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows/wine-run.sh --down)
set_tests_properties(wine_up PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_environment}"
                                        TIMEOUT 120)
set_tests_properties(wine_down PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${wine_environment}"
                                          TIMEOUT 30)

# breltomi_windows_suite(NAME TIMEOUT seconds FILES dir/file_test.cpp... [LIBRARIES ...])
function(breltomi_windows_suite name)
  cmake_parse_arguments(suite "" "TIMEOUT" "FILES;LIBRARIES" ${ARGN})
  list(TRANSFORM suite_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_executable(${name}_tests ${suite_FILES})
  target_link_libraries(${name}_tests PRIVATE breltomi_test_support GTest::gtest_main
                                              ${suite_LIBRARIES})
  target_link_options(${name}_tests PRIVATE -static)
  add_test(NAME ${name} COMMAND ${name}_tests)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${suite_TIMEOUT}
                                          ENVIRONMENT "${wine_environment}")
endfunction()

file(GLOB text_tests CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
     ${CMAKE_CURRENT_SOURCE_DIR}/text/*_test.cpp)
file(GLOB numerics_tests CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
     ${CMAKE_CURRENT_SOURCE_DIR}/numerics/*_test.cpp)
file(GLOB windows_platform_tests CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
     ${CMAKE_CURRENT_SOURCE_DIR}/platform/windows/*_test.cpp)
breltomi_windows_suite(text TIMEOUT 60 FILES ${text_tests})
breltomi_windows_suite(numerics TIMEOUT 240 FILES ${numerics_tests}
                       LIBRARIES breltomi_eigen breltomi_mpfr)
breltomi_windows_suite(music TIMEOUT 60
                       FILES music/interpreter_test.cpp music/queue_test.cpp music/tunes_test.cpp)
breltomi_windows_suite(console TIMEOUT 60
                       FILES console/key_reader_test.cpp console/print_test.cpp app/chart_test.cpp)
breltomi_windows_suite(platform TIMEOUT 120
                       FILES platform/square_wave_test.cpp platform/tick_steady_test.cpp
                             platform/tone_renderer_test.cpp ${windows_platform_tests})

# What the Linux build's tests of the whole program run beside it under Wine.
add_executable(hold_file windows/hold_file.cpp)
target_link_libraries(hold_file PRIVATE breltomi_options)
target_link_options(hold_file PRIVATE -static)
# The console's records read as on Windows: it needs a console, which Wine
# gives a program in a pseudo-terminal, so the Linux build's tests run it.
add_executable(console_records windows/console_records.cpp)
target_link_libraries(console_records PRIVATE breltomi_platform GTest::gtest_main)
target_link_options(console_records PRIVATE -static)
