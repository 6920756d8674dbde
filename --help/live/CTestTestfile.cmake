# CMake generated Testfile for 
# Source directory: /work/wt/u161a/live
# Build directory: /work/wt/u161a/--help/live
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/u161a/--help/live/live_tests_suites.cmake")
