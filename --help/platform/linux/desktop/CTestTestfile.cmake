# CMake generated Testfile for 
# Source directory: /work/wt/u161a/platform/linux/desktop
# Build directory: /work/wt/u161a/--help/platform/linux/desktop
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/u161a/--help/platform/linux/desktop/desktopcommon_tests_suites.cmake")
include("/work/wt/u161a/--help/platform/linux/desktop/desktop_tests_suites.cmake")
