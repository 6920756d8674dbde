# CMake generated Testfile for 
# Source directory: /work/wt/u161a/fuzz
# Build directory: /work/wt/u161a/--help/fuzz
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/u161a/--help/fuzz/fuzz_tests[1]_include.cmake")
