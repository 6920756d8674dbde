# CMake generated Testfile for 
# Source directory: /work/wt/u161a/audio
# Build directory: /work/wt/u161a/--help/audio
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/u161a/--help/audio/audio_tests_suites.cmake")
