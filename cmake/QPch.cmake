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
# inlines) under -Warray-bounds and -Wstringop-overflow in a source that takes it from a
# precompiled header, never without one: those two are off for GCC 12 in targets with a
# precompiled header, and builds without them keep both for our code.
if(Q_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(Q_PCH_NOISE -Wno-array-bounds -Wno-stringop-overflow)
endif()

# q_precompile(target STD|TEST|WX): adds the list of that name to the target's precompiled
# header (C++ sources only).
function(q_precompile target list)
  if(Q_PCH)
    foreach(header ${Q_PCH_${list}})
      target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
    target_compile_options(${target} PRIVATE ${Q_PCH_NOISE})
  endif()
endfunction()
