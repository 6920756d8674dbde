# CMake generated Testfile for 
# Source directory: /work/wt/u161a/base/frame
# Build directory: /work/wt/u161a/--help/base/frame
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/u161a/--help/base/frame/frame_tests_suites.cmake")
