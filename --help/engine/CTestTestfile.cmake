# CMake generated Testfile for 
# Source directory: /work/wt/u161a/engine
# Build directory: /work/wt/u161a/--help/engine
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/u161a/--help/engine/engine_tests_suites.cmake")
