# Test suites that open windows run under a private X server: every test of the suite goes
# through cmake/xvfb-test.sh, which starts it with `xvfb-run -a` (listing the tests needs no
# display). The script also keeps the test away from any session bus and, under the
# sanitizers, suppresses the leaks that GTK, GLib, fontconfig and the like keep for the life
# of the process (cmake/lsan-gui.supp); leaks of our own code are not suppressed. Tests are named
# as in q_test_suite: <test folder>.<suite>.<test>.
function(q_xvfb_test_suite name)
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  q_warnings(${name})
  q_precompile(${name} TEST)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE Q_BUILD_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${Q_LIBS} q_test_support GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/cmake/xvfb-test.sh")
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  gtest_discover_tests(${name} TEST_PREFIX "${folder}." DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "Q_SOURCE_DIR=${CMAKE_SOURCE_DIR}" LABELS xvfb)
endfunction()
