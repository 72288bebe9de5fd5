# Helpers shared by every directory of the tree.

# kiv2_program(<unit> SOURCES ... [LIBS ...]) builds build/bin/kiv2.<unit>.
function(kiv2_program unit)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(kiv2.${unit} ${P_SOURCES})
  target_link_libraries(kiv2.${unit} PRIVATE kiv2 ${P_LIBS})
  set_target_properties(kiv2.${unit} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KIV2_BIN_DIR})
endfunction()

# kiv2_test(<name> SOURCES ... [LIBS ...]) builds one GoogleTest executable and registers its cases.
function(kiv2_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE kiv2 GTest::gtest GTest::gtest_main Threads::Threads ${T_LIBS})
  target_compile_definitions(${name} PRIVATE KIV2_BIN_DIR="${KIV2_BIN_DIR}"
                             KIV2_TEST_BIN_DIR="${KIV2_TEST_BIN_DIR}"
                             KIV2_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# kiv2_test_helper(<name> SOURCES ... [LIBS ...]) builds build/tests/bin/<name>, a program that
# only tests run. Earlier builds put such helpers beside the programs: a copy left there is
# removed, so build/bin holds only the kiv2.* programs.
function(kiv2_test_helper name)
  cmake_parse_arguments(H "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${H_SOURCES})
  target_link_libraries(${name} PRIVATE ${H_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KIV2_TEST_BIN_DIR})
  file(REMOVE ${KIV2_BIN_DIR}/${name})
endfunction()
