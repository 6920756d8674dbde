# CMake generated Testfile for 
# Source directory: /work/wt/u161a/platform
# Build directory: /work/wt/u161a/--help/platform
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
