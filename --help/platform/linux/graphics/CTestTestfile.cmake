# CMake generated Testfile for 
# Source directory: /work/wt/u161a/platform/linux/graphics
# Build directory: /work/wt/u161a/--help/platform/linux/graphics
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/u161a/--help/platform/linux/graphics/graphics_tests_suites.cmake")
