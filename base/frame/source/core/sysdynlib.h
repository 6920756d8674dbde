// Seam to the system's dynamic loader: code libraries opened at run time and
// their exported symbols, and the file of the image that holds our own code.
// Linux: platform/linux/sysdynlib.cpp (dlopen, dlsym, dladdr).
//
// A bundle is a folder that holds one shared library as its executable:
// "<bundle>/Contents/Linux/<bundle name without extension>.so". Plug-in
// modules and loadable components are bundles; plain libraries are single
// ".so" files.
#pragma once

#include "core/ftypes.h"

namespace SysDynLib {

/** The suffix of shared libraries and of bundle folders. */
constexpr const char8* kLibrarySuffix = ".so";

/** Opens the library file (UTF-8 path) with its symbols resolved now and kept
 * local to it. The handle, or null; then, when error is given, the loader's
 * message goes there (cut to errorSize bytes, terminated). Opening one file
 * twice gives the same handle with one more use. Not for the audio thread. */
void* open (const char8* path, char8* error = nullptr, int32 errorSize = 0);

/** The address of the exported symbol (exactly that name, no decoration), or
 * null. Any thread. */
void* symbol (void* handle, const char8* name);

/** Drops one use of the handle; the code leaves the process when the last use
 * goes. False for null or when the loader refuses. */
bool close (void* handle);

/** When path (UTF-8) is a folder, writes the file its bundle executable would
 * be into out (capacity bytes, terminated) and answers true; false for
 * anything that is no folder or a path that does not fit. Whether the
 * executable exists is the caller's to find out. Application packages use
 * the same layout with an empty suffix ("Name.app/Contents/Linux/Name"). */
bool bundleExecutable (const char8* path, char8* out, int32 capacity, const char8* suffix = kLibrarySuffix);

/** Writes the absolute file path of the image that contains address (the
 * program's executable for code linked into it) into out; false when it
 * cannot be found or does not fit. */
bool imagePath (const void* address, char8* out, int32 capacity);

} // namespace SysDynLib
