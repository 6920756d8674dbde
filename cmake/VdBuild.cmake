# Build helpers shared by every library of the tree.
#
#   vd_library(<name> [DIR <folder>] [DEPS <libs...>] [SYSTEM_DEPS <targets...>])
#     One static library from every .cpp below the folder, except tests
#     (*_test.cpp). Benchmarks live in bench/<library>/. Libraries are always linked
#     whole (whole-archive) because classes, hooks and literals register
#     themselves from static initialisers that nothing else references.
#     Tests beside the code (*_test.cpp) become one test binary <name>_tests.
#     Concurrency tests (*_mt_test.cpp) also go into the ThreadSanitizer build.
#     TEST_DEPS are further libraries the test binary links (the platform
#     library's tests need the foundation it serves). TEST_LABELS are CTest
#     labels of its tests (scripts/test runs the tests labelled "display"
#     under a virtual display).
#
#   vd_link(<target> <libs...>)
#     Links our libraries whole into an executable or another library.

include_guard(GLOBAL)

set(VD_ROOT "${CMAKE_SOURCE_DIR}")
set(VD_INCLUDE_DIRS "${VD_ROOT}" "${VD_ROOT}/base" "${VD_ROOT}/base/frame/source")

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(VD_WERROR)
  add_compile_options(-Werror)
endif()

if(VD_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(VD_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(VD_SANITIZE STREQUAL "fuzzer")
  # The fuzz build (clang, scripts/fuzz): coverage for libFuzzer everywhere;
  # only the fuzz targets link the fuzzer itself (fuzz/CMakeLists.txt).
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(NOT VD_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VD_SANITIZE must be address, thread, fuzzer or empty")
endif()

find_package(Threads REQUIRED)
if(VD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

set_property(GLOBAL PROPERTY VD_LIBRARIES "")
set_property(GLOBAL PROPERTY VD_MT_TEST_SOURCES "")

function(vd_subdirectory dir)
  if(EXISTS "${VD_ROOT}/${dir}/CMakeLists.txt")
    add_subdirectory("${dir}")
  endif()
endfunction()

# A static library linked whole twice defines every symbol twice, so a library
# that one of the other listed libraries already brings along is skipped.
# VD_LINKED holds what a target links, transitively.
function(vd_link target)
  set(brought "")
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib})
      get_target_property(linked ${lib} VD_LINKED)
      if(linked)
        list(APPEND brought ${linked})
      endif()
    endif()
  endforeach()
  set(all "")
  foreach(lib IN LISTS ARGN)
    list(APPEND all ${lib})
    if(lib IN_LIST brought)
      continue()
    endif()
    if(TARGET ${lib})
      get_target_property(type ${lib} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        target_link_libraries(${target} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
        continue()
      endif()
    endif()
    target_link_libraries(${target} PUBLIC ${lib})
  endforeach()
  list(APPEND all ${brought})
  list(REMOVE_DUPLICATES all)
  set_property(TARGET ${target} PROPERTY VD_LINKED ${all})
endfunction()

# An executable of the program; left out of the ThreadSanitizer build.
function(vd_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(VD_SANITIZE STREQUAL "thread")
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  else()
    add_executable(${name} ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PRIVATE ${VD_INCLUDE_DIRS})
  vd_link(${name} ${ARG_DEPS})
  target_link_libraries(${name} PRIVATE Threads::Threads)
endfunction()

# Test binaries are linked as position-dependent executables: each test case
# runs in a process of its own, and a position-independent sanitizer binary
# spends most of its start-up applying a million relative relocations.
function(vd_test_executable name)
  add_executable(${name} ${ARGN})
  target_link_options(${name} PRIVATE -no-pie)
endfunction()

function(vd_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;SYSTEM_DEPS;EXCLUDE;TEST_DEPS;TEST_LABELS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.c")
  set(sources "")
  set(tests "")
  set(mt_tests "")
  foreach(f IN LISTS all_sources)
    set(skip FALSE)
    foreach(ex IN LISTS ARG_EXCLUDE)
      if(f MATCHES "${ex}")
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
      continue()
    elseif(f MATCHES "_mt_test\\.cpp$")
      list(APPEND tests "${f}")
      list(APPEND mt_tests "${f}")
    elseif(f MATCHES "_test\\.cpp$")
      list(APPEND tests "${f}")
    else()
      list(APPEND sources "${f}")
    endif()
  endforeach()

  if(NOT sources)
    # No code yet: an empty library keeps the dependants linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${VD_INCLUDE_DIRS})
    return()
  elseif(VD_SANITIZE STREQUAL "thread")
    # Only what the concurrency tests link is built under ThreadSanitizer.
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${VD_INCLUDE_DIRS})
  vd_link(${name} ${ARG_DEPS})
  target_link_libraries(${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS} ${ARG_SYSTEM_DEPS})
  set_property(GLOBAL APPEND PROPERTY VD_LIBRARIES ${name})

  if(VD_TESTS AND tests)
    if(VD_SANITIZE STREQUAL "thread")
      # The ThreadSanitizer build runs only the concurrency tests, linked
      # with the libraries of the folders that have some (a library without
      # them may be one of two that answer the same seams, as the desktop and
      # headless platforms do).
      if(mt_tests)
        set_property(GLOBAL APPEND PROPERTY VD_MT_TEST_SOURCES ${mt_tests})
        set_property(GLOBAL APPEND PROPERTY VD_MT_TEST_LIBS ${name} ${ARG_TEST_DEPS})
      endif()
    else()
      vd_test_executable(${name}_tests ${tests})
      vd_link(${name}_tests ${name} ${ARG_TEST_DEPS})
      target_link_libraries(${name}_tests PRIVATE vd_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
      if(ARG_TEST_LABELS)
        gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             PROPERTIES ENVIRONMENT "VD_TEST_BUILD=1" LABELS "${ARG_TEST_LABELS}")
      else()
        gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                             PROPERTIES ENVIRONMENT "VD_TEST_BUILD=1")
      endif()
    endif()
  endif()
endfunction()

# The ThreadSanitizer build gathers the concurrency tests of all libraries
# into one binary.
function(vd_finish_tests)
  if(VD_SANITIZE STREQUAL "thread")
    get_property(srcs GLOBAL PROPERTY VD_MT_TEST_SOURCES)
    get_property(libs GLOBAL PROPERTY VD_MT_TEST_LIBS)
    if(srcs)
      vd_test_executable(vd_mt_tests ${srcs})
      list(REMOVE_DUPLICATES libs)
      vd_link(vd_mt_tests ${libs})
      target_link_libraries(vd_mt_tests PRIVATE vd_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
      gtest_discover_tests(vd_mt_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    endif()
  endif()
endfunction()

if(VD_TESTS)
  add_library(vd_testsupport INTERFACE)
  target_include_directories(vd_testsupport INTERFACE "${VD_ROOT}/base/testsupport")
endif()
