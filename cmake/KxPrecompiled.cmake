# Precompiled headers (KX_PCH, which scripts/test turns on): the standard headers and the run-time
# library's most included ones are parsed once per build instead of once per translation unit,
# where the sanitized build spent about half of each unit's front end. Two precompiled headers
# serve the whole tree, one for the libraries (position independent code) and one for the test
# programs (position independent executables, GoogleTest in it): clang takes a precompiled header
# only into a unit compiled with the same language options, and a unit that defines a macro the
# header was made without is still accepted. A target with other language options (the module and
# the display plugin hide their symbols) or with a header of its own in front keeps none.
#
# The headers only come first; every source still includes what it uses, and scripts/compile-alone
# compiles each file without them.
set(KX_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
  <string_view> <thread> <unordered_map> <utility> <variant> <vector>)
set(KX_PCH_RTL
  ${PROJECT_SOURCE_DIR}/src/platform/rtl/Strings.h
  ${PROJECT_SOURCE_DIR}/src/platform/rtl/Exceptions.h
  ${PROJECT_SOURCE_DIR}/src/platform/rtl/Format.h
  ${PROJECT_SOURCE_DIR}/src/platform/rtl/Interfaces.h
  ${PROJECT_SOURCE_DIR}/src/platform/rtl/StringList.h
  ${PROJECT_SOURCE_DIR}/src/platform/rtl/Variants.h
  ${PROJECT_SOURCE_DIR}/src/platform/rtl/Classes.h
  ${PROJECT_SOURCE_DIR}/src/platform/rtl/Streams.h)

# Behind a compiler cache, clang's precompiled header must not record the headers' times: a header
# made in another checkout (or restored from the cache) would else count as out of date.
set(KX_PCH_OPTIONS "")
if(CMAKE_CXX_COMPILER_LAUNCHER AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(KX_PCH_OPTIONS -Xclang -fno-pch-timestamp)
endif()

# The thread model is one of the options a precompiled header must share: some libraries' flags
# (glib's) carry -pthread, so every unit gets it (on glibc it changes nothing else).
if(KX_PCH)
  add_compile_options(-pthread)
endif()

if(KX_PCH AND NOT TARGET kx_pch_library)
  add_library(kx_pch_library STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/Empty.cpp)
  target_include_directories(kx_pch_library PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_precompile_headers(kx_pch_library PRIVATE ${KX_PCH_STD} ${KX_PCH_RTL})
  target_compile_options(kx_pch_library PRIVATE ${KX_PCH_OPTIONS})
endif()

# kx_use_pch(<target> LIBRARY|TEST)
function(kx_use_pch target kind)
  if(NOT KX_PCH)
    return()
  endif()
  if(kind STREQUAL "TEST")
    if(NOT TARGET kx_pch_tests)
      # A program of its own, for the executables' code model; it runs nothing.
      add_executable(kx_pch_tests EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pch/Empty.cpp)
      target_include_directories(kx_pch_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
      target_link_libraries(kx_pch_tests PRIVATE kx_platform_rtl GTest::gtest GTest::gtest_main)
      target_precompile_headers(kx_pch_tests PRIVATE ${KX_PCH_STD} <gtest/gtest.h> ${KX_PCH_RTL})
      target_compile_options(kx_pch_tests PRIVATE ${KX_PCH_OPTIONS})
    endif()
    target_precompile_headers(${target} REUSE_FROM kx_pch_tests)
  else()
    target_precompile_headers(${target} REUSE_FROM kx_pch_library)
  endif()
endfunction()
