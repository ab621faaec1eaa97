# e2d_library(<name> [DEPS <targets...>])
#   A static library of every .cpp/.c file under the calling folder (its
#   sub-folders included). Sources include each other from the repository root:
#   #include "engine/core/Ref.h".
function(e2d_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# e2d_test(<name> [LIBS <targets...>])
#   One GoogleTest executable of every .cpp file in the calling test folder;
#   each test case becomes a ctest test, labelled with the executable's name
#   (ctest -L test_platform runs one executable's tests).
function(e2d_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} e2d_testsupport GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    E2D_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    E2D_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set(test_env "")
  if(E2D_SANITIZE)
    set(test_env ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
    # Runs each test again when, and only when, the leak checker's tracer
    # died after the test passed (scripts/sanitizer-run says why).
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/sanitizer-run)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS ${name} ${test_env})
endfunction()

# e2d_bench(<name> <source> [LIBS <targets...>])
#   A Google Benchmark executable; `make bench` runs every one of them.
function(e2d_bench name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} e2d_benchsupport)
endfunction()
