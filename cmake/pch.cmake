# Precompiled headers: the library headers nearly every file includes (the standard library,
# nlohmann-json through the reflection headers, glm, fmt through the log; gtest and
# gmock in the tests) are parsed once per build instead of once per file.
option(PJ_PCH "Precompile the library headers every file includes" ON)

set(PJ_PCH_HEADERS
  <algorithm> <cmath> <cstdint> <cstdlib> <functional> <map> <memory> <optional> <string>
  <string_view> <typeindex> <unordered_map> <vector>
  <glm/glm.hpp> <glm/gtc/quaternion.hpp> <nlohmann/json.hpp> <fmt/format.h>)

# Gives every C++ target the header set: `own` targets compile it themselves (their flags
# differ, as the platform library's with the SDL defines); the others reuse a shared one,
# the tests' with gtest at the tests' own optimisation level (PJ_TEST_OPT); the benchmarks
# compile the tests' set at the build's level.
function(pj_precompile_headers)
  if(NOT PJ_PCH OR PJ_FUZZ)
    return()
  endif()
  cmake_parse_arguments(PCH "" "" "OWN;SHARED;TESTS;BENCH" ${ARGN})
  set(test_headers ${PJ_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  file(WRITE ${CMAKE_BINARY_DIR}/pj_pch.cpp "// the shared precompiled headers\n")
  add_library(pj_pch OBJECT ${CMAKE_BINARY_DIR}/pj_pch.cpp)
  target_link_libraries(pj_pch PRIVATE pj_headers)
  target_precompile_headers(pj_pch PRIVATE ${PJ_PCH_HEADERS})
  foreach(t ${PCH_OWN})
    target_precompile_headers(${t} PRIVATE ${PJ_PCH_HEADERS})
  endforeach()
  foreach(t ${PCH_SHARED})
    target_precompile_headers(${t} REUSE_FROM pj_pch)
  endforeach()
  if(PCH_TESTS)
    find_package(GTest REQUIRED)  # found again: imported targets are local to tests/
    add_library(pj_test_pch OBJECT ${CMAKE_BINARY_DIR}/pj_pch.cpp)
    target_link_libraries(pj_test_pch PRIVATE pj_headers GTest::gtest GTest::gmock)
    # A header set precompiled at another level than its user's is refused, or crashes g++.
    target_compile_options(pj_test_pch PRIVATE ${PJ_TEST_OPT})
    target_precompile_headers(pj_test_pch PRIVATE ${test_headers})
    foreach(t ${PCH_TESTS})
      target_precompile_headers(${t} REUSE_FROM pj_test_pch)
    endforeach()
  endif()
  foreach(t ${PCH_BENCH})
    target_precompile_headers(${t} PRIVATE ${test_headers})
  endforeach()
endfunction()
