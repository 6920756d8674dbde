// Seam to the few file operations that settings and archive files need:
// replacing a file's contents in one step (never leaving a half-written file
// under its name), reading a whole file, and removing, renaming, testing and
// creating folders. Linux: platform/linux/syssafefile.cpp. Paths are native
// UTF-8 texts. Not for the audio thread (system calls); any other thread.
#pragma once

#include "core/ftypes.h"

class Buffer;

namespace SysSafeFile {

/** Owner-only permissions of settings files and their folders. */
constexpr uint32 kPrivateFileMode = 0600;
constexpr uint32 kPrivateFolderMode = 0700;

/** Writes the bytes to a new temporary file beside path (created with mode),
 * syncs it and renames it over path, then syncs the folder. On any failure
 * the temporary file is removed and whatever was at path stays as it was.
 * 0 on success, else the system error number. */
int32 replaceContents (const char8* path, const void* bytes, int64 size, uint32 mode);

/** Reads the whole regular file into contents (replacing them); 0 or the
 * system error number. */
int32 readContents (const char8* path, Buffer& contents);

/** True when something (a file, folder or link, readable or not) is at path. */
bool exists (const char8* path);
/** 0 or the system error number. */
int32 remove (const char8* path);
/** Renames from to to, replacing a file at to; 0 or the system error number. */
int32 rename (const char8* from, const char8* to);
/** Creates the folder and the missing folders above it with mode; 0 when it
 * exists afterwards, else the system error number. */
int32 makeFolders (const char8* path, uint32 mode);

} // namespace SysSafeFile
