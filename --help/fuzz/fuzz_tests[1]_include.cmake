if(EXISTS "/work/wt/u161a/--help/fuzz/fuzz_tests")
  if(NOT EXISTS "/work/wt/u161a/--help/fuzz/fuzz_tests[1]_tests.cmake" OR
     NOT "/work/wt/u161a/--help/fuzz/fuzz_tests[1]_tests.cmake" IS_NEWER_THAN "/work/wt/u161a/--help/fuzz/fuzz_tests" OR
     NOT "/work/wt/u161a/--help/fuzz/fuzz_tests[1]_tests.cmake" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
    include("/usr/share/cmake-3.25/Modules/GoogleTestAddTests.cmake")
    gtest_discover_tests_impl(
      TEST_EXECUTABLE [==[/work/wt/u161a/--help/fuzz/fuzz_tests]==]
      TEST_EXECUTOR [==[]==]
      TEST_WORKING_DIR [==[/work/wt/u161a/--help/fuzz]==]
      TEST_EXTRA_ARGS [==[]==]
      TEST_PROPERTIES [==[ENVIRONMENT;VD_TEST_BUILD=1]==]
      TEST_PREFIX [==[]==]
      TEST_SUFFIX [==[]==]
      TEST_FILTER [==[]==]
      NO_PRETTY_TYPES [==[FALSE]==]
      NO_PRETTY_VALUES [==[FALSE]==]
      TEST_LIST [==[fuzz_tests_TESTS]==]
      CTEST_FILE [==[/work/wt/u161a/--help/fuzz/fuzz_tests[1]_tests.cmake]==]
      TEST_DISCOVERY_TIMEOUT [==[60]==]
      TEST_XML_OUTPUT_DIR [==[]==]
    )
  endif()
  include("/work/wt/u161a/--help/fuzz/fuzz_tests[1]_tests.cmake")
else()
  add_test(fuzz_tests_NOT_BUILT fuzz_tests_NOT_BUILT)
endif()
