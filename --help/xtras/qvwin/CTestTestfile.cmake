# CMake generated Testfile for 
# Source directory: /work/wt/u161a/xtras/qvwin
# Build directory: /work/wt/u161a/--help/xtras/qvwin
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/u161a/--help/xtras/qvwin/qvwin_tests_suites.cmake")
add_test([=[qvwin:exports]=] "/work/wt/u161a/xtras/qvwin/../checkexports" "/work/wt/u161a/--help/xtras/qvwin/qvWin.so" "libc.so")
set_tests_properties([=[qvwin:exports]=] PROPERTIES  _BACKTRACE_TRIPLES "/work/wt/u161a/xtras/qvwin/CMakeLists.txt;13;add_test;/work/wt/u161a/xtras/qvwin/CMakeLists.txt;0;")
