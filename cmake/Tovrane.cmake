# Shared compile settings and the helpers that every subsystem folder uses.

add_library(tovrane_options INTERFACE)
target_compile_options(tovrane_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_include_directories(tovrane_options INTERFACE ${PROJECT_SOURCE_DIR})
if(TOVRANE_WERROR)
  target_compile_options(tovrane_options INTERFACE -Werror)
endif()
option(TOVRANE_THREAD_SANITIZE "Build with ThreadSanitizer (not together with TOVRANE_SANITIZE)" OFF)
if(TOVRANE_THREAD_SANITIZE)
  target_compile_options(tovrane_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tovrane_options INTERFACE -fsanitize=thread)
endif()
if(TOVRANE_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(tovrane_options INTERFACE ${_san})
  target_link_options(tovrane_options INTERFACE ${_san})
endif()
if(TOVRANE_FUZZ)
  # Every library carries the fuzzer's coverage hooks; only the fuzz targets link libFuzzer itself.
  set(_fuzz -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(tovrane_options INTERFACE ${_fuzz} -fsanitize=fuzzer-no-link)
  target_link_options(tovrane_options INTERFACE ${_fuzz})
endif()

# tovrane_library(<name> [DEPS <targets>...])
# One static library from every .cpp directly in the calling folder.
function(tovrane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _sources)
    # A folder whose code has not been written yet still gives its dependants a target.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tovrane_options ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${_sources})
  target_link_libraries(${name} PUBLIC tovrane_options ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY TOVRANE_LIBRARIES ${name})
endfunction()

# tovrane_tests(<name> [DEPS <targets>...])
# One GoogleTest executable from every .cpp in the folder's tests/ directory.
function(tovrane_tests name)
  if(NOT TOVRANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS;ENV" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  # The test environment goes through env(1) as the tests' launcher: a list of several variables
  # handed to gtest_discover_tests as the ENVIRONMENT property loses all but its first.
  if(ARG_ENV)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${ARG_ENV}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
