# One library target per folder. Sources are globbed so a new file needs no CMake edit.

# -Wshadow=local is GCC's; clang (the browser build, the fuzz targets) has no such option.
set(CARSMASH_WARNINGS -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor
    -Wno-missing-field-initializers)

# carsmash_web_sources(<list variable>)
# A file named <name>_web.cpp is the browser's version of <name>.cpp: the browser build takes it
# in place of <name>.cpp, the desktop build leaves it out.
function(carsmash_web_sources var)
  set(sources ${${var}})
  set(web_sources ${sources})
  list(FILTER web_sources INCLUDE REGEX "_web\\.cpp$")
  if(web_sources)
    list(REMOVE_ITEM sources ${web_sources})
  endif()
  if(EMSCRIPTEN)
    foreach(web ${web_sources})
      string(REGEX REPLACE "_web\\.cpp$" ".cpp" replaced "${web}")
      list(REMOVE_ITEM sources "${replaced}")
      list(APPEND sources "${web}")
    endforeach()
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# carsmash_module(<target> [DEPS <targets...>])
# Builds every .cpp in the calling folder into a static library named <target>; headers are
# included as "<folder path from the source root>/<header>.h"; <name>_web.cpp files as
# carsmash_web_sources says.
function(carsmash_module target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  carsmash_web_sources(sources)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${CARSMASH_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# carsmash_test(<name> [LABEL <label>] [LABEL_FILTER <gtest filter> <label>] DEPS <targets...>)
# One test program per tests/ folder, every .cpp in it, run by CTest test by test. Each test is
# labelled (`ctest -L unit`): LABEL for the program (unit by default); the tests matched by
# LABEL_FILTER's gtest filter get its label instead.
#   unit      one class or module, quick
#   scenario  the whole game on the real content (scenarios, the runtime)
#   playtest  levels driven to their end by the bot
#   bench-smoke  each benchmark run once, briefly (bench/CMakeLists.txt)
function(carsmash_test name)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS;LABEL_FILTER" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${CARSMASH_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
      CARSMASH_CONTENT_DIR="${CARSMASH_CONTENT_DIR}"
      CARSMASH_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      CARSMASH_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(environment "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  if(ARG_LABEL_FILTER)
    list(GET ARG_LABEL_FILTER 0 filter)
    list(GET ARG_LABEL_FILTER 1 filter_label)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${filter}"
        PROPERTIES LABELS ${filter_label} ENVIRONMENT "${environment}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${filter}"
        PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "${environment}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "${environment}")
  endif()
endfunction()
