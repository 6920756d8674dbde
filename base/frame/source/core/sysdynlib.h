// Seam to the system's dynamic loader: code libraries opened at run time and
// their exported symbols, and the file of the image that holds our own code.
// Linux: platform/linux/sysdynlib.cpp (dlopen, dlsym, dladdr).
//
// A bundle is a folder that holds one shared library as its executable:
// "<bundle>/Contents/<machine>-linux/<bundle name without extension>.so",
// one folder per machine the bundle was built for ("x86_64-linux",
// "aarch64-linux", ...), or "<bundle>/Contents/Linux/<name>.so" for a bundle
// built for one machine only. Plug-in modules and loadable components are
// bundles; plain libraries are single ".so" files.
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
 * be into out (capacity bytes, terminated) and answers true: the one in this
 * machine's folder when that exists, else the one in "Contents/Linux". False
 * for anything that is no folder or a path that does not fit. Whether the
 * executable exists is the caller's to find out. Application packages use
 * the same layout with an empty suffix ("Name.app/Contents/Linux/Name"). */
bool bundleExecutable (const char8* path, char8* out, int32 capacity, const char8* suffix = kLibrarySuffix);

/** The folder of this machine's executables inside a bundle's "Contents". */
const char8* machineFolderName ();

/** Processor types of executables, in the numbering module records use. */
enum ProcessorType : int32
{
	kProcessorUnknown = 0,
	kProcessorI386 = 7,
	kProcessorArm = 12,
	kProcessorPowerPC = 18,
	kProcessorX86_64 = 0x01000007,
	kProcessorArm64 = 0x0100000C,
	kProcessorPowerPC64 = 0x01000012,
};

/** The processor type of an executable from its first bytes (an ELF
 * header; 20 bytes are enough): kProcessorUnknown for a machine without a
 * number, -1 when the bytes are no shared library or executable at all. */
int32 executableProcessor (const uint8* header, int32 size);

/** The processor types of the executables a bundle folder (UTF-8 path)
 * holds, one per machine folder, into types (at most capacity); answers
 * how many there are (unknown machines count as kProcessorUnknown), or -1
 * when the bundle holds no executable to look at. Reads the disk; not for
 * the audio thread. */
int32 bundleProcessors (const char8* path, int32* types, int32 capacity);

/** Writes the absolute file path of the image that contains address (the
 * program's executable for code linked into it) into out; false when it
 * cannot be found or does not fit. */
bool imagePath (const void* address, char8* out, int32 capacity);

} // namespace SysDynLib
