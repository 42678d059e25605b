# Warnings for our own targets; third-party headers come in as SYSTEM.
# GCC 12 warns of overlapping copies inside libstdc++'s char_traits.h wherever an optimised build
# inlines a string's insert or replace (a known false positive of that version),
# so -Wrestrict is off for GCC 12 alone.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(Q_GCC12_NOISE -Wno-restrict)
endif()
function(q_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter ${Q_GCC12_NOISE})
endfunction()

# One static library per folder: q_library(name [PCH STD|WX] SOURCES ...); the precompiled
# header list is the standard one unless named.
function(q_library name)
  cmake_parse_arguments(LIB "" "PCH" "SOURCES" ${ARGN})
  if(NOT LIB_PCH)
    set(LIB_PCH STD)
  endif()
  add_library(${name} STATIC ${LIB_SOURCES})
  q_warnings(${name})
  q_precompile(${name} ${LIB_PCH})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()
