# CMake generated Testfile for 
# Source directory: /work/wt/u161a/model
# Build directory: /work/wt/u161a/--help/model
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/u161a/--help/model/model_tests_suites.cmake")
