# Warnings for our own targets; third-party headers come in as SYSTEM.
function(q_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# One static library per folder: q_library(name SOURCES ...).
function(q_library name)
  cmake_parse_arguments(Q "" "" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${Q_SOURCES})
  q_warnings(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()
