# CMake generated Testfile for 
# Source directory: /work/wt/u161a
# Build directory: /work/wt/u161a/--help
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("platform")
subdirs("base/frame")
subdirs("base/optimaudio")
subdirs("platform/linux/graphics")
subdirs("platform/headless")
subdirs("ui")
subdirs("platform/linux/desktop")
subdirs("framework")
subdirs("transport")
subdirs("model")
subdirs("audio")
subdirs("engine")
subdirs("midi")
subdirs("devices")
subdirs("pool")
subdirs("export")
subdirs("plugins")
subdirs("controlroom")
subdirs("editors")
subdirs("app")
subdirs("live")
subdirs("app/program")
subdirs("xtras")
subdirs("fuzz")
