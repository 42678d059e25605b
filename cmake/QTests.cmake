find_package(GTest REQUIRED)
include(GoogleTest)

# One test executable per source folder: q_test_suite(test_toolkit SOURCES ... LIBS ...). ctest
# names its tests <test folder>.<suite>.<test>, so that `ctest -R '^toolkit\.'` runs one folder.
function(q_test_suite name)
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  q_warnings(${name})
  q_precompile(${name} TEST)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${Q_LIBS} q_test_support GTest::gtest GTest::gtest_main)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  gtest_discover_tests(${name} TEST_PREFIX "${folder}." DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "Q_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
