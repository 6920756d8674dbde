# CMake generated Testfile for 
# Source directory: /work/wt/u161a/plugins
# Build directory: /work/wt/u161a/--help/plugins
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/u161a/--help/plugins/plugins_tests_suites.cmake")
