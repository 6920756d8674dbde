# Read by CTest (through a directory's TEST_INCLUDE_FILES, see
# vd_add_suite_tests in VdBuild.cmake): lists the suites of one test binary
# and adds one test per suite, "<prefix>:<suite>", that runs the binary with a
# filter for that suite. Set before including: VD_SUITE_BIN, VD_SUITE_PREFIX,
# VD_SUITE_DIR (working folder), VD_SUITE_ENV and VD_SUITE_LABELS (lists),
# VD_SUITE_LAUNCHER (what each test runs through, the virtual display of the
# display tests; empty for the others), VD_SUITE_CASES (true: one test per
# test case of every suite).
#
# A suite is one process: its tests run one after the other in it, as in a
# plain run of the binary. A process per test case cost each sanitizer test
# its start (the instrumented globals of every library linked whole) and its
# leak check at exit, more than most tests themselves.

if(NOT EXISTS "${VD_SUITE_BIN}")
  add_test("${VD_SUITE_PREFIX}:NOT_BUILT" "${VD_SUITE_BIN}")
  return()
endif()

execute_process(COMMAND "${VD_SUITE_BIN}" --gtest_list_tests
                WORKING_DIRECTORY "${VD_SUITE_DIR}"
                OUTPUT_VARIABLE vd_listing ERROR_VARIABLE vd_errors
                RESULT_VARIABLE vd_status TIMEOUT 120)
if(NOT vd_status EQUAL 0)
  # A binary that cannot list its tests fails as one test, with the reason.
  add_test("${VD_SUITE_PREFIX}:LISTING_FAILED" "${CMAKE_COMMAND}" -E echo
           "listing the tests of ${VD_SUITE_BIN} failed (${vd_status}): ${vd_errors}")
  set_tests_properties("${VD_SUITE_PREFIX}:LISTING_FAILED" PROPERTIES
                       PASS_REGULAR_EXPRESSION "^$" FAIL_REGULAR_EXPRESSION ".")
  return()
endif()

# Suites whose cases each run for minutes (whole recordings in programs of
# their own, mostly waiting on the device's clock) get one test per case:
# as one process they ran one after the other and ended the run alone.
# They cost their start up front, so they begin first.
set(vd_split_suites LiveTakes)

# Suites that take a minute or more start before the others (their COST),
# so that a run on few cores does not end on one of them alone; CTest's
# measured costs take over once a build folder has run its tests.
set(vd_long_suites DesktopTest ProgramScreens LiveMainJob RecordTakes ExportIntoNewProject)

string(REPLACE ";" "\\;" vd_listing "${vd_listing}")
string(REPLACE "\n" ";" vd_lines "${vd_listing}")
set(vd_split_suite "")
foreach(vd_line IN LISTS vd_lines)
  if(vd_split_suite AND vd_line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)( .*)?$")
    set(vd_case "${CMAKE_MATCH_1}")
    if(NOT vd_case MATCHES "^DISABLED_")
      set(vd_name "${VD_SUITE_PREFIX}:${vd_split_suite}.${vd_case}")
      add_test("${vd_name}" ${VD_SUITE_LAUNCHER} "${VD_SUITE_BIN}" "--gtest_filter=${vd_split_suite}.${vd_case}")
      set_tests_properties("${vd_name}" PROPERTIES
                           WORKING_DIRECTORY "${VD_SUITE_DIR}"
                           ENVIRONMENT "${VD_SUITE_ENV}")
      if(vd_split_long)
        set_tests_properties("${vd_name}" PROPERTIES COST 1000)
      endif()
      if(VD_SUITE_LABELS)
        set_tests_properties("${vd_name}" PROPERTIES LABELS "${VD_SUITE_LABELS}")
      endif()
    endif()
    continue()
  endif()
  set(vd_split_suite "")
  if(vd_line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    list(FIND vd_split_suites "${CMAKE_MATCH_1}" vd_split_at)
    if(vd_split_at GREATER -1 OR VD_SUITE_CASES)
      set(vd_split_suite "${CMAKE_MATCH_1}")
      set(vd_split_long FALSE)
      if(vd_split_at GREATER -1)
        set(vd_split_long TRUE)
      endif()
      continue()
    endif()
  endif()
  # Suite lines start in the first column and end their name with a dot
  # ("Suite." or "Typed/0.  # TypeParam = ..."); test lines are indented.
  if(vd_line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(vd_suite "${CMAKE_MATCH_1}")
    set(vd_name "${VD_SUITE_PREFIX}:${vd_suite}")
    add_test("${vd_name}" ${VD_SUITE_LAUNCHER} "${VD_SUITE_BIN}" "--gtest_filter=${vd_suite}.*")
    set_tests_properties("${vd_name}" PROPERTIES
                         WORKING_DIRECTORY "${VD_SUITE_DIR}"
                         ENVIRONMENT "${VD_SUITE_ENV}")
    list(FIND vd_long_suites "${vd_suite}" vd_long_at)
    if(vd_long_at GREATER -1)
      set_tests_properties("${vd_name}" PROPERTIES COST 100)
    endif()
    if(VD_SUITE_LABELS)
      set_tests_properties("${vd_name}" PROPERTIES LABELS "${VD_SUITE_LABELS}")
    endif()
  endif()
endforeach()
