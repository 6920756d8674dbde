# CMake generated Testfile for 
# Source directory: /work/wt/u161a/devices
# Build directory: /work/wt/u161a/--help/devices
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/u161a/--help/devices/devices_tests_suites.cmake")
