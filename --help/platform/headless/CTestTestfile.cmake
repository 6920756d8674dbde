# CMake generated Testfile for 
# Source directory: /work/wt/u161a/platform/headless
# Build directory: /work/wt/u161a/--help/platform/headless
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
