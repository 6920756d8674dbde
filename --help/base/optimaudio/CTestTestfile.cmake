# CMake generated Testfile for 
# Source directory: /work/wt/u161a/base/optimaudio
# Build directory: /work/wt/u161a/--help/base/optimaudio
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/u161a/--help/base/optimaudio/optimaudio_tests_suites.cmake")
