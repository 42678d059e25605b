# Precompiled headers: each library and test executable parses the standard library, GoogleTest
# and wxWidgets once instead of once a source. Only headers from outside the tree are listed, so
# that an edit of our own headers never rebuilds a precompiled header, and no list names a file
# of ours, so that files can move between folders freely.
#
# A compiler launcher such as ccache caches no compile that uses a precompiled header (unless its
# sloppiness is relaxed), so they are off by default under one; a build without a cache (CI's)
# has them on. Both ways must build: list only headers the sources also include themselves.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(q_pch_default OFF)
else()
  set(q_pch_default ON)
endif()
option(Q_PCH "Precompile the standard, GoogleTest and wxWidgets headers" ${q_pch_default})

# The standard headers that most of our sources include.
set(Q_PCH_STD
  <algorithm>
  <atomic>
  <chrono>
  <cstdint>
  <cstring>
  <functional>
  <map>
  <memory>
  <mutex>
  <string>
  <string_view>
  <thread>
  <vector>
)
# Test executables: the same, GoogleTest and what the tests use to prepare their files.
set(Q_PCH_TEST
  ${Q_PCH_STD}
  <filesystem>
  <fstream>
  <sstream>
  <gtest/gtest.h>
)
# The wx backend, on top of the standard list of its library: the toolkit's umbrella header and
# the heavy control headers.
set(Q_PCH_WX
  <wx/wx.h>
  <wx/bookctrl.h>
  <wx/dcbuffer.h>
  <wx/imaglist.h>
  <wx/listctrl.h>
  <wx/notebook.h>
  <wx/odcombo.h>
  <wx/treectrl.h>
)

# GCC 12 reports libstdc++'s own string code (the copies of char_traits.h that operator+
# inlines) under -Warray-bounds, -Wstringop-overflow and -Wstringop-overread in a source that
# takes it from a precompiled header, never without one: those three are off for GCC 12 in
# targets with a precompiled header, and builds without them keep them for our code.
if(Q_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(Q_PCH_NOISE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()

# One precompiled header serves every target of a list: an empty object library holds it, built
# with the flags that matter to it (the sanitizers', GoogleTest's for the test list), and the
# targets take it from there. A tree then holds one copy a list instead of one a target (each
# copy is some 100 MB, and a tree has some thirty targets). A target whose flags differ still
# builds, only without the speed-up.
function(q_pch_headers target)
  foreach(header ${ARGN})
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_compile_options(${target} PRIVATE ${Q_PCH_NOISE})
endfunction()

if(Q_PCH)
  set(q_pch_empty ${CMAKE_BINARY_DIR}/q_pch_empty.cpp)
  file(WRITE ${q_pch_empty} "")
  add_library(q_pch_std OBJECT ${q_pch_empty})
  q_pch_headers(q_pch_std ${Q_PCH_STD})
  if(Q_TESTS)
    find_package(GTest REQUIRED)
    add_library(q_pch_test OBJECT ${q_pch_empty})
    q_pch_headers(q_pch_test ${Q_PCH_TEST})
    target_link_libraries(q_pch_test PRIVATE GTest::gtest)
  endif()
endif()

# q_precompile(target STD|TEST): the target takes the shared header of that list.
# q_precompile(target WX): the wx backend's own header, the standard list and the toolkit's
# (the only target that sees wx, so nothing shares it).
function(q_precompile target list)
  if(NOT Q_PCH)
    return()
  endif()
  if(list STREQUAL "WX")
    q_pch_headers(${target} ${Q_PCH_STD} ${Q_PCH_WX})
  else()
    string(TOLOWER ${list} holder)
    target_precompile_headers(${target} REUSE_FROM q_pch_${holder})
    target_compile_options(${target} PRIVATE ${Q_PCH_NOISE})
  endif()
endfunction()
