# Shared compile settings and the helpers that every subsystem folder uses.

add_library(tovrane_options INTERFACE)
target_compile_options(tovrane_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
# Clang stops on an override left unmarked in a class that marks its others (on by default, an
# error under TOVRANE_WERROR); GCC has no such default, and most of the tree is built by GCC alone
# in the test run. Asking GCC to have every override marked catches the same omission there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tovrane_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wsuggest-override>)
endif()
target_include_directories(tovrane_options INTERFACE ${PROJECT_SOURCE_DIR})
if(TOVRANE_WERROR)
  target_compile_options(tovrane_options INTERFACE -Werror)
endif()
# Clang checks the locking rules written on the platform layer's and the streams' state (GUARDED_BY,
# REQUIRES... in platform/win/thread_safety.h) wherever their headers are used; a broken rule fails the
# build.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(tovrane_options INTERFACE -Wthread-safety -Werror=thread-safety)
endif()

# tovrane_locking_checked(<target>)
# The libraries that hold the locks build with every warning an error under clang (the fuzz build
# included), whatever TOVRANE_WERROR says.
function(tovrane_locking_checked target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wthread-safety -Werror)
  endif()
endfunction()
option(TOVRANE_THREAD_SANITIZE "Build with ThreadSanitizer (not together with TOVRANE_SANITIZE)" OFF)
if(TOVRANE_THREAD_SANITIZE)
  target_compile_options(tovrane_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tovrane_options INTERFACE -fsanitize=thread)
endif()
# GCC's "undefined" group leaves out float-cast-overflow: an out-of-range float-to-integer
# conversion would pass the sanitised builds unseen unless it is named.
if(TOVRANE_SANITIZE)
  set(_san -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow
    -fno-omit-frame-pointer)
  # The options of a target that uses tovrane_options come after the target's own: the test
  # sources' lighter settings (tovrane_test_sources) go here, after the checks they leave out.
  target_compile_options(tovrane_options INTERFACE ${_san}
    "$<$<BOOL:$<TARGET_PROPERTY:TOVRANE_TEST_SOURCES>>:-Og;-fno-sanitize=null,alignment,object-size,pointer-overflow,nonnull-attribute,returns-nonnull-attribute>")
  target_link_options(tovrane_options INTERFACE ${_san})
endif()
if(TOVRANE_FUZZ)
  # Every library carries the fuzzer's coverage hooks; only the fuzz targets link libFuzzer itself.
  set(_fuzz -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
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

# tovrane_tests(<name> [OWN_DISPLAY] [DEPS <targets>...] [ENV <variables>...])
# One GoogleTest executable from every .cpp in the folder's tests/ directory.
function(tovrane_tests name)
  if(NOT TOVRANE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "OWN_DISPLAY" "" "DEPS;ENV" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  # The test environment goes through env(1) as the test program's launcher, so that running the
  # program by hand through the same launcher gets it too.
  if(ARG_ENV)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${ARG_ENV}")
  endif()
  if(ARG_OWN_DISPLAY)
    tovrane_add_gtest(${name} OWN_DISPLAY)
  else()
    tovrane_add_gtest(${name})
  endif()
endfunction()

# tovrane_products(<variable>)
# Sets <variable> to every library made by tovrane_library and the game's program.
function(tovrane_products variable)
  get_property(_products GLOBAL PROPERTY TOVRANE_LIBRARIES)
  if(TARGET tovrane3d)
    list(APPEND _products tovrane3d)
  endif()
  set(${variable} ${_products} PARENT_SCOPE)
endfunction()

# tovrane_check_product_links()
# Fails the configuration when a library of the product, or the game, links a decoding library
# that only the benchmarks compare with (libmpg123, libmad).
function(tovrane_check_product_links)
  tovrane_products(_products)
  foreach(_target ${_products})
    set(_deps)
    foreach(_property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(_value ${_target} ${_property})
      if(_value)
        list(APPEND _deps ${_value})
      endif()
    endforeach()
    foreach(_dep ${_deps})
      set(_names ${_dep})
      if(TARGET ${_dep})
        get_target_property(_inner ${_dep} INTERFACE_LINK_LIBRARIES)
        if(_inner)
          list(APPEND _names ${_inner})
        endif()
      endif()
      foreach(_name ${_names})
        string(TOLOWER "${_name}" _lower)
        if(_lower MATCHES "mpg123|(^|[^a-z0-9])(lib)?mad([^a-z0-9]|$)")
          message(FATAL_ERROR "${_target} links ${_name}: only the benchmarks may link an MPEG decoder")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# tovrane_game_products(<variable>)
# Sets <variable> to the products that are the game's: every one but the writers and test support
# under tools/.
function(tovrane_game_products variable)
  tovrane_products(_products)
  set(_game)
  foreach(_target ${_products})
    get_target_property(_dir ${_target} SOURCE_DIR)
    string(FIND "${_dir}/" "${PROJECT_SOURCE_DIR}/tools/" _in_tools)
    if(NOT _in_tools EQUAL 0)
      list(APPEND _game ${_target})
    endif()
  endforeach()
  set(${variable} ${_game} PARENT_SCOPE)
endfunction()

# tovrane_check_no_test_access()
# Fails the configuration when a library of the game (or the game's program) includes or links the
# test access of platform/testing/, which only tests, benchmarks and fuzz targets may use. The
# writers and test support under tools/ are not the game's.
function(tovrane_check_no_test_access)
  tovrane_game_products(_products)
  foreach(_target ${_products})
    get_target_property(_dir ${_target} SOURCE_DIR)
    get_target_property(_links ${_target} LINK_LIBRARIES)
    if(tovrane_platform_testing IN_LIST _links)
      message(FATAL_ERROR "${_target} links tovrane_platform_testing: only tests, benchmarks and fuzz targets may")
    endif()
    get_target_property(_sources ${_target} SOURCES)
    file(GLOB _headers ${_dir}/*.h)
    foreach(_source ${_sources} ${_headers})
      get_filename_component(_file ${_source} ABSOLUTE BASE_DIR ${_dir})
      file(STRINGS ${_file} _includes REGEX "^#include \"platform/testing/")
      if(_includes)
        message(FATAL_ERROR "${_file} includes the test access of platform/testing/: only tests, benchmarks and "
                            "fuzz targets may")
      endif()
    endforeach()
  endforeach()
endfunction()

# tovrane_check_platform_links()
# Fails the configuration when a library of the game (or the game's program) links a platform
# subsystem (win, d3d9, gl, dsound) that its own sources and headers do not include, or includes one
# that it does not link itself, naming the difference; and when a platform subsystem includes one
# that comes after it (win <- d3d9 <- gl, win <- dsound). tovrane_platform stands for all four.
function(tovrane_check_platform_links)
  set(_subsystems win d3d9 gl dsound)
  set(_below_win)
  set(_below_d3d9 win)
  set(_below_gl win d3d9)
  set(_below_dsound win)
  tovrane_game_products(_products)
  foreach(_target ${_products})
    get_target_property(_dir ${_target} SOURCE_DIR)
    get_target_property(_sources ${_target} SOURCES)
    # The headers beside each source are the target's too.
    set(_files)
    foreach(_source ${_sources})
      get_filename_component(_file ${_source} ABSOLUTE BASE_DIR ${_dir})
      get_filename_component(_source_dir ${_file} DIRECTORY)
      file(GLOB _headers ${_source_dir}/*.h)
      list(APPEND _files ${_file} ${_headers})
    endforeach()
    list(REMOVE_DUPLICATES _files)
    set(_included)
    foreach(_file ${_files})
      file(STRINGS ${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/[a-z0-9_]+/")
      foreach(_include ${_includes})
        string(REGEX REPLACE "^[^\"<]*[\"<]platform/([a-z0-9_]+)/.*$" "\\1" _subsystem "${_include}")
        if(_subsystem IN_LIST _subsystems)
          list(APPEND _included ${_subsystem})
        endif()
      endforeach()
    endforeach()
    get_target_property(_links ${_target} LINK_LIBRARIES)
    set(_linked)
    foreach(_link ${_links})
      if(_link STREQUAL "tovrane_platform")
        list(APPEND _linked ${_subsystems})
      elseif(_link MATCHES "^tovrane_platform_([a-z0-9]+)$" AND CMAKE_MATCH_1 IN_LIST _subsystems)
        list(APPEND _linked ${CMAKE_MATCH_1})
      endif()
    endforeach()
    # A platform subsystem includes its own headers without linking itself, and only those before it.
    if(_target MATCHES "^tovrane_platform_([a-z0-9]+)$" AND CMAKE_MATCH_1 IN_LIST _subsystems)
      set(_own ${CMAKE_MATCH_1})
      list(REMOVE_ITEM _included ${_own})
      foreach(_subsystem ${_included})
        if(NOT _subsystem IN_LIST _below_${_own})
          message(FATAL_ERROR "${_target} includes platform/${_subsystem}/, which comes after it: the platform "
                              "subsystems include only those before them (win <- d3d9 <- gl, win <- dsound)")
        endif()
      endforeach()
    endif()
    set(_unlinked ${_included})
    set(_unincluded ${_linked})
    if(_linked)
      list(REMOVE_ITEM _unlinked ${_linked})
    endif()
    if(_included)
      list(REMOVE_ITEM _unincluded ${_included})
    endif()
    list(REMOVE_DUPLICATES _unlinked)
    list(REMOVE_DUPLICATES _unincluded)
    if(_unlinked)
      list(TRANSFORM _unlinked PREPEND tovrane_platform_)
      list(JOIN _unlinked ", " _unlinked)
      message(FATAL_ERROR "${_target} includes headers of ${_unlinked} without linking them: link each "
                          "platform subsystem that the library includes")
    endif()
    if(_unincluded)
      list(TRANSFORM _unincluded PREPEND tovrane_platform_)
      list(JOIN _unincluded ", " _unincluded)
      message(FATAL_ERROR "${_target} links ${_unincluded} but includes none of their headers: link only the "
                          "platform subsystems that the library includes")
    endif()
  endforeach()
endfunction()

# The test run's own temporary folder, in the build tree: every test gets it as TMPDIR, and
# "./build.sh test" empties it first and fails when anything is left in it at the end.
set(TOVRANE_TEST_TMPDIR ${PROJECT_BINARY_DIR}/test_tmp)
if(TOVRANE_TESTS)
  file(MAKE_DIRECTORY ${TOVRANE_TEST_TMPDIR})
endif()

# tovrane_bound_test(<test> <seconds>)
# Every test goes through here, in the folder that added it: a test still running after <seconds>
# fails, so that a hang fails the run instead of holding it for ever (give many times the test's
# usual run: a loaded machine is slow, and no outcome may depend on its speed), and its temporary
# files go to the test run's own folder, where what a test leaves behind is seen.
function(tovrane_bound_test test seconds)
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "TMPDIR=${TOVRANE_TEST_TMPDIR}")
  set_property(GLOBAL APPEND PROPERTY TOVRANE_BOUNDED_TESTS "${CMAKE_CURRENT_SOURCE_DIR}:${test}")
endfunction()

# tovrane_check_test_bounds()
# Fails the configuration when a test of any folder was added without tovrane_bound_test, naming
# the test, so that no test can hang a run or write to the system's temporary folder unseen.
function(tovrane_check_test_bounds)
  get_property(_bounded GLOBAL PROPERTY TOVRANE_BOUNDED_TESTS)
  set(_folders ${PROJECT_SOURCE_DIR})
  set(_unbounded)
  while(_folders)
    list(POP_FRONT _folders _folder)
    get_property(_subfolders DIRECTORY ${_folder} PROPERTY SUBDIRECTORIES)
    list(APPEND _folders ${_subfolders})
    get_property(_tests DIRECTORY ${_folder} PROPERTY TESTS)
    foreach(_test ${_tests})
      if(NOT "${_folder}:${_test}" IN_LIST _bounded)
        file(RELATIVE_PATH _where ${PROJECT_SOURCE_DIR} ${_folder}/CMakeLists.txt)
        list(APPEND _unbounded "  ${_test} (${_where})")
      endif()
    endforeach()
  endwhile()
  if(_unbounded)
    list(JOIN _unbounded "\n" _list)
    message(FATAL_ERROR "These tests have no timeout and no temporary folder of the test run; add them "
                        "with tovrane_bound_test(<test> <seconds>) in their folder:\n${_list}")
  endif()
endfunction()

# tovrane_add_gtest(<target> [OWN_DISPLAY] [SHARDS <count>] [LABELS <labels>...])
# One CTest test per test program: a program runs all its tests in one process. Starting a
# sanitised process costs far more than most tests, so one process a test would spend most of the
# test run starting programs. OWN_DISPLAY runs the program on an X server of its own
# (tools/testing/own_display): those that move the pointer or read the screen, which would
# otherwise get in each other's way on a shared display. SHARDS splits a long program into that
# many tests, each running its share of the program's tests (GoogleTest's sharding), side by side.
function(tovrane_add_gtest target)
  cmake_parse_arguments(ARG "OWN_DISPLAY" "SHARDS" "LABELS" ${ARGN})
  tovrane_test_sources(${target})
  if(ARG_OWN_DISPLAY)
    tovrane_own_display(${target})
  endif()
  # The picture and program tests read the screen and start the game many times; they take longest.
  if("screen" IN_LIST ARG_LABELS)
    set(_seconds 3600)
  else()
    set(_seconds 1800)
  endif()
  if(ARG_SHARDS)
    math(EXPR _last "${ARG_SHARDS} - 1")
    set(_tests)
    foreach(_shard RANGE ${_last})
      add_test(NAME ${target}.${_shard} COMMAND ${target} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${target}.${_shard} PROPERTIES ENVIRONMENT
        "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_shard}")
      list(APPEND _tests ${target}.${_shard})
    endforeach()
  else()
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set(_tests ${target})
  endif()
  foreach(_test ${_tests})
    tovrane_bound_test(${_test} ${_seconds})
    if(ARG_LABELS)
      set_tests_properties(${_test} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endforeach()
endfunction()

# tovrane_own_display(<target>)
# The target runs, as a test, on an X server of its own: tools/testing/own_display goes last in
# its launcher, after the environment that env(1) sets.
function(tovrane_own_display target)
  get_target_property(_launcher ${target} CROSSCOMPILING_EMULATOR)
  if(NOT _launcher)
    set(_launcher)
  endif()
  list(APPEND _launcher ${PROJECT_SOURCE_DIR}/tools/testing/own_display)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${_launcher}")
endfunction()

# tovrane_test_sources(<target>)
# Test code is most of what the sanitised test build compiles, and most of its time. A test,
# benchmark or corpus program's own sources are built with -Og, which compiles a quarter faster
# than the -O1 of the rest, and without UndefinedBehaviorSanitizer's pointer checks (null,
# alignment, object size, pointer overflow, non-null attributes), three quarters of the checks'
# compile time; AddressSanitizer still stops a test at a bad access. The libraries and the game
# under test keep -O1 and every check.
function(tovrane_test_sources target)
  set_target_properties(${target} PROPERTIES TOVRANE_TEST_SOURCES ON)
endfunction()
