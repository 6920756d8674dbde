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
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # What clang's -Wall adds beyond GCC's and the tree does not follow: a
  # virtual overridden without "override" beside ones with it, an overload
  # that hides its base's others, struct and class naming one type, fields
  # kept for a layout, deletion of a class with virtuals but without a
  # virtual destructor where no derived class exists (GCC's
  # -Wdelete-non-virtual-dtor still checks deletion through a base).
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-inconsistent-missing-override> $<$<COMPILE_LANGUAGE:CXX>:-Wno-overloaded-virtual>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-mismatched-tags> $<$<COMPILE_LANGUAGE:CXX>:-Wno-unused-private-field>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-delete-non-abstract-non-virtual-dtor>)
endif()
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

# Links go through lld where it is installed (scripts/setup installs it): a
# sanitizer test binary of 160 MB links in under half the CPU time of the
# default linker.
option(VD_LLD "Link with lld when it is installed" ON)
set(VD_LLD_PROGRAM "")
if(VD_LLD)
  find_program(VD_LLD_FOUND ld.lld)
  if(VD_LLD_FOUND)
    set(VD_LLD_PROGRAM "${VD_LLD_FOUND}")
    add_link_options(-fuse-ld=lld)
  endif()
endif()

find_package(Threads REQUIRED)
if(VD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# What a test labelled "display" runs through: a virtual display of its own
# with a window manager, started for the test and ended with it. So display
# tests run in parallel like any other (scripts/test), and a plain
# `ctest -L display` needs no display around it.
set(VD_DISPLAY_LAUNCHER "${VD_ROOT}/scripts/xvfb-run")

set_property(GLOBAL PROPERTY VD_LIBRARIES "")
set_property(GLOBAL PROPERTY VD_MT_TEST_SOURCES "")

# Unity batches: the sources of a library and of its tests are compiled a few
# at a time, each batch one translation unit that includes its sources (the
# common headers and the inline code they instantiate are compiled once per
# batch instead of once per file). A source goes into batch <hash of its path>
# mod <batch count>, where the count is a power of two: adding a source never
# moves another one into a new company, and when the count doubles every
# batch only splits in two. So what compiled together before still compiles
# together. In a batch, helpers in unnamed namespaces, static functions and
# file-scope using declarations of one source are seen by the sources after
# it: their names are unique across the library, and no macro stays defined
# at the end of a source.
option(VD_UNITY "Compile library and test sources in unity batches" ON)
# Test batches of 16 on average: the foundation's headers, gtest and the
# inline code a test binary's sources share are compiled once for twice the
# sources (0.79 of the CPU of two batches of 8). Test sources compile in
# batches of any size: scripts/unitycheck --tests, in CI, compiles each test
# binary as one.
set(VD_UNITY_BATCH 16 CACHE STRING "Average number of sources per unity batch")
# Library batches of 16 on average in the ThreadSanitizer and optimised
# builds, which CI builds whole and developers rarely edit in: a batch of 16
# compiles in 0.80 (ThreadSanitizer) and 0.87 (optimised) of the time of two
# batches of 8, as the foundation's headers and their inline code are
# compiled once for twice the sources. The sanitizer build, where a library
# is edited and compiled again and again, keeps 8. Library sources compile in
# batches of any size (scripts/unitycheck compiles each library as one).
if(VD_SANITIZE STREQUAL "thread" OR CMAKE_BUILD_TYPE STREQUAL "Release")
  set(VD_UNITY_LIBRARY_BATCH 16 CACHE STRING "Average number of library sources per unity batch")
else()
  set(VD_UNITY_LIBRARY_BATCH 8 CACHE STRING "Average number of library sources per unity batch")
endif()

# Debug information of the library sources in the sanitizer builds: -g1 keeps
# functions, files and lines (a sanitizer's report and a backtrace read the
# same) but no local variables, and compiles in about 0.86 of the time of -g.
# Who debugs a library in those builds configures with -DVD_LIBRARY_DEBUG_INFO=-g.
set(VD_LIBRARY_DEBUG_INFO "-g1" CACHE STRING "Debug information of library sources in the sanitizer builds")

# Batches of many sources need much memory to compile (a whole test binary
# or library in one batch, as cold CI runs build them: scripts/test, up to
# 3 GB under the sanitizers): the compiles of such batches share a Ninja
# pool of one job per 5 GiB of memory, whatever the build's job count (the
# smaller batches beside them need about a gigabyte each).
set(VD_LARGE_BATCH 32 CACHE STRING "Sources from which a unity batch counts as large")
cmake_host_system_information(RESULT vd_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR vd_large_jobs "${vd_memory_mib} / 5120")
if(vd_large_jobs LESS 1)
  set(vd_large_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS vd_large_batches=${vd_large_jobs})

# vd_large_batches(<target>): puts the target's compiles in the pool above
# when vd_unity_sources made a large batch of its sources.
function(vd_large_batches target)
  if(VD_UNITY_LARGEST GREATER_EQUAL VD_LARGE_BATCH)
    set_property(TARGET ${target} PROPERTY JOB_POOL_COMPILE vd_large_batches)
  endif()
endfunction()

# vd_unity_sources(<target> <out variable> [BATCH <average>] <sources...>)
#   Sets <out variable> to the sources to compile: one generated file per
#   batch of two or more sources, the others as they are. A source marked
#   with the source property VD_NO_UNITY stays alone. BATCH is the average
#   batch size (VD_UNITY_BATCH by default).
function(vd_unity_sources target out)
  set(batch_size ${VD_UNITY_BATCH})
  if(ARGV2 STREQUAL "BATCH")
    set(batch_size ${ARGV3})
    list(REMOVE_AT ARGN 0 1)
  endif()
  set(batchable "")
  set(alone "")
  foreach(f IN LISTS ARGN)
    get_filename_component(f "${f}" ABSOLUTE)
    get_source_file_property(alone_marked "${f}" VD_NO_UNITY)
    if(alone_marked OR NOT f MATCHES "\\.cpp$")
      list(APPEND alone "${f}")
    else()
      list(APPEND batchable "${f}")
    endif()
  endforeach()
  list(LENGTH batchable n)
  if(NOT VD_UNITY OR n LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    set(VD_UNITY_LARGEST 0 PARENT_SCOPE)
    return()
  endif()
  # The largest power of two of at most n / batch batches: between one and
  # two times the batch size sources each, on average.
  set(count 1)
  math(EXPR wanted "${n} / ${batch_size}")
  math(EXPR next "${count} * 2")
  while(NOT next GREATER wanted)
    set(count ${next})
    math(EXPR next "${count} * 2")
  endwhile()
  list(SORT batchable)
  set(batches "")
  foreach(f IN LISTS batchable)
    file(RELATIVE_PATH rel "${VD_ROOT}" "${f}")
    string(MD5 h "${rel}")
    string(SUBSTRING "${h}" 0 7 h)
    math(EXPR b "0x${h} % ${count}")
    list(APPEND batches ${b})
    list(APPEND batch_${b} "${rel}")
  endforeach()
  list(REMOVE_DUPLICATES batches)
  list(SORT batches COMPARE NATURAL)
  set(result ${alone})
  set(largest 0)
  foreach(b IN LISTS batches)
    list(LENGTH batch_${b} size)
    if(size GREATER largest)
      set(largest ${size})
    endif()
    if(size EQUAL 1)
      list(APPEND result "${VD_ROOT}/${batch_${b}}")
      continue()
    endif()
    # Paths from the root, which every target has on its include path: the
    # file reads the same in every clone, and the compiler cache hits.
    set(text "// Unity batch ${b} of ${target}: generated by cmake/VdBuild.cmake.\n")
    foreach(rel IN LISTS batch_${b})
      string(APPEND text "#include \"${rel}\"\n")
    endforeach()
    set(file "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${b}.cpp")
    file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # The included sources count as headers to GCC, which then warns of every
      # fixture class in an unnamed namespace.
      set_source_files_properties("${file}" PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
    list(APPEND result "${file}")
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
  set(VD_UNITY_LARGEST ${largest} PARENT_SCOPE)
endfunction()

# Precompiled headers in the clang builds (VD_PCH, off by default; CI's
# scripts/test turns it on when it compiles without the compiler cache): a
# target of four or more unity batches parses the standard library's headers
# (and a test binary gtest's and gmock's) once into a precompiled header
# that each of its batches loads; a batch compiles in about 0.84 of its time.
# Each target makes its own: the targets' flags differ (-fPIC against
# -fPIE, -pthread, definitions of their own), and a header precompiled with
# other flags is refused. Not with the compiler cache: a precompiled header
# holds the paths of its build folder, so a compile that uses it never hits
# the cache of another clone or worktree, and the cache takes such compiles
# only with sloppiness that would keep a stale __DATE__. GCC (the
# ThreadSanitizer build, scripts/unitycheck) never uses one, so a source
# still carries its own includes there.
option(VD_PCH "Precompiled headers for targets of many unity batches (clang)" OFF)
set(VD_PCH_MIN_BATCHES 4 CACHE STRING "Unity batches a target needs for a precompiled header")
set(VD_PCH_STD_HEADERS <algorithm> <atomic> <cmath> <cstring> <functional> <map>
    <memory> <mutex> <string> <string_view> <vector>)
function(vd_precompile target)
  if(NOT VD_PCH OR NOT VD_UNITY OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  set(batches 0)
  foreach(f IN LISTS srcs)
    if(f MATCHES "/unity/[^/]*\\.cpp$")
      math(EXPR batches "${batches} + 1")
    endif()
  endforeach()
  if(batches LESS VD_PCH_MIN_BATCHES)
    return()
  endif()
  set(headers ${VD_PCH_STD_HEADERS} ${ARGN})
  list(TRANSFORM headers REPLACE "(.+)" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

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

# Test binaries are linked as position-dependent executables: each test suite
# runs in a process of its own, and a position-independent sanitizer binary
# spends most of its start-up applying a million relative relocations.
#
# Test sources are compiled without optimisation; the libraries they test
# keep theirs (none in the AddressSanitizer build, -O1 under ThreadSanitizer,
# -O3 in the optimised build). The sanitizers check unoptimised code as
# fully, and what the optimised run is for (the small-object pool recycling
# memory, the optimiser acting on the libraries' undefined behaviour) lies
# in the libraries. With lld the test objects are linked behind the
# libraries (cmake/vdlinkobjectslast): of an inline function or template
# that both emit, the linker keeps the first copy it meets, so the libraries
# run their own optimised copies and not the test objects' unoptimised ones.
# Without lld the objects stay in front, and the optimised build compiles
# them at -O1 instead (a test batch takes about 0.6 of that time at -O0).
function(vd_test_executable name)
  vd_unity_sources(${name} sources ${ARGN})
  add_executable(${name} ${sources})
  vd_large_batches(${name})
  target_link_options(${name} PRIVATE -no-pie)
  if(VD_LLD_PROGRAM)
    set_property(TARGET ${name} PROPERTY RULE_LAUNCH_LINK "${VD_ROOT}/cmake/vdlinkobjectslast")
  endif()
  if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VD_LLD_PROGRAM)
    target_compile_options(${name} PRIVATE -O1)
  elseif(CMAKE_BUILD_TYPE MATCHES "^(Debug|Release)$")
    target_compile_options(${name} PRIVATE -O0)
  endif()
  vd_precompile(${name} <gtest/gtest.h> <gmock/gmock.h> <filesystem> <fstream> <thread>)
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
  endif()
  vd_unity_sources(${name} sources BATCH ${VD_UNITY_LIBRARY_BATCH} ${sources})
  if(VD_SANITIZE STREQUAL "thread")
    # Only what the concurrency tests link is built under ThreadSanitizer.
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  vd_large_batches(${name})
  if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND VD_SANITIZE MATCHES "^(address|thread)$")
    target_compile_options(${name} PRIVATE ${VD_LIBRARY_DEBUG_INFO})
  endif()
  vd_precompile(${name})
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
      # A test library of a layer above this one (the headless platform
      # of the user interface's tests builds on the user interface) is not
      # a target yet: the test binary is linked at the end of the
      # configuration, when vd_link sees what that library brings along.
      set(later FALSE)
      foreach(dep IN LISTS ARG_TEST_DEPS)
        if(NOT TARGET ${dep})
          set(later TRUE)
        endif()
      endforeach()
      if(later)
        # (A deferred call reads its arguments when it runs: they are
        # written into it here.)
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${VD_ROOT}]] CALL vd_link ${name}_tests ${name} ${ARG_TEST_DEPS})")
      else()
        vd_link(${name}_tests ${name} ${ARG_TEST_DEPS})
      endif()
      target_link_libraries(${name}_tests PRIVATE vd_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
      vd_add_suite_tests(${name}_tests ENVIRONMENT "VD_TEST_BUILD=1" LABELS "${ARG_TEST_LABELS}")
    endif()
  endif()
endfunction()

# Registers one CTest test per suite of a test binary, named
# "<binary without _tests>:<suite>" (cmake/VdSuiteTests.cmake lists the suites
# when CTest runs, so a new test needs no new configure). A suite runs in one
# process: tests must restore every process-wide object they replace. With
# CASES every test case is a CTest test of its own instead,
# "<binary without _tests>:<suite>.<case>" (the fuzz replay: one per target).
# The listing is read into CTest's memory and written to no file: a test
# list that CTest writes when it starts (gtest_discover_tests' PRE_TEST
# mode) was read half written by a second CTest started beside it in the
# same build folder, which then failed to parse it.
function(vd_add_suite_tests target)
  cmake_parse_arguments(ARG "CASES" "" "ENVIRONMENT;LABELS" ${ARGN})
  string(REGEX REPLACE "_tests$" "" prefix "${target}")
  # A suite that needs a display runs on a virtual one of its own
  # (scripts/xvfb-run): suites run side by side, and their windows, input
  # focus and clipboard never meet.
  set(launcher "")
  if("display" IN_LIST ARG_LABELS)
    set(launcher "${VD_DISPLAY_LAUNCHER}")
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(VD_SUITE_BIN [==[$<TARGET_FILE:${target}>]==])
set(VD_SUITE_PREFIX [==[${prefix}]==])
set(VD_SUITE_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(VD_SUITE_ENV [==[${ARG_ENVIRONMENT}]==])
set(VD_SUITE_LABELS [==[${ARG_LABELS}]==])
set(VD_SUITE_LAUNCHER [==[${launcher}]==])
set(VD_SUITE_CASES [==[${ARG_CASES}]==])
include([==[${VD_ROOT}/cmake/VdSuiteTests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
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
      # The shipped resources, which tests of several libraries open (skins).
      target_compile_definitions(vd_mt_tests PRIVATE VD_SHARE_DIR="${VD_ROOT}/app/share")
      vd_add_suite_tests(vd_mt_tests)
      # Targets the concurrency tests load at run time (test plug-in modules).
      get_property(deps GLOBAL PROPERTY VD_MT_TEST_DEPS)
      if(deps)
        add_dependencies(vd_mt_tests ${deps})
      endif()
    endif()
  endif()
endfunction()

if(VD_TESTS)
  add_library(vd_testsupport INTERFACE)
  target_include_directories(vd_testsupport INTERFACE "${VD_ROOT}/base/testsupport")
endif()
