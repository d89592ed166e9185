# Build switches shared by every target.

set(QUILLET_SANITIZE "" CACHE STRING "Sanitizer build: empty, 'address' (ASan with UBSan) or 'thread' (TSan)")
option(QUILLET_BUILD_HOSTS "Build the desktop and JVM hosts" ON)
option(QUILLET_BUILD_TESTS "Build the tests, benchmarks and fuzz targets (needs the test-only packages)" ON)
option(QUILLET_BUILD_BENCH "Build the benchmarks under bench/" ON)
option(QUILLET_BUILD_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(QUILLET_WERROR "Treat compiler warnings as errors (the test script and CI turn it on)" OFF)
if(NOT QUILLET_BUILD_TESTS)
  # Playing needs none of them, nor the packages they need.
  set(QUILLET_BUILD_BENCH OFF)
  set(QUILLET_BUILD_FUZZ OFF)
endif()

add_compile_options(-Wall -Wextra)
if(QUILLET_WERROR)
  add_compile_options(-Werror)
endif()

if(QUILLET_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QUILLET_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QUILLET_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUILLET_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(QUILLET_BUILD_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(WARNING "libFuzzer targets need clang; QUILLET_BUILD_FUZZ turned off")
  set(QUILLET_BUILD_FUZZ OFF CACHE BOOL "" FORCE)
endif()
# In a fuzzing build every library carries libFuzzer's coverage instrumentation, so a fuzz target
# links the same libraries as everything else and each source compiles once. Only the fuzz
# executables themselves link libFuzzer's driver (-fsanitize=fuzzer).
# At -O0 every inline call is an instrumented call and an execution costs several times more;
# -O1 keeps the sanitizers' reports exact.
if(QUILLET_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link -O1)
endif()

# quillet_add_gtest(NAME <target> LABELS <l...> SOURCES <s...> LIBS <l...>)
# One GoogleTest program; each of its tests becomes a CTest test carrying the labels.
function(quillet_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${T_TIMEOUT})
  # Labels are set after discovery: a list value does not survive gtest_discover_tests.
  set(_labels_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake")
  file(WRITE "${_labels_file}"
    "foreach(_t IN LISTS ${T_NAME}_TESTS)\n"
    "  set_tests_properties(\"\${_t}\" PROPERTIES LABELS \"${T_LABELS}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_labels_file}")
endfunction()

if(QUILLET_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
find_package(Threads REQUIRED)
