// Seam to the platform's well-known folders. The Linux implementation
// (platform/linux/sysfolders.cpp) follows the XDG layout; tests point any
// folder at a temporary folder of their own with SysFolders::setOverride.
#pragma once

#include "core/ftypes.h"

namespace SysFolders {

enum Kind : int32
{
	kHome = 0,                 ///< $HOME, else the password database's home
	kPreferences,              ///< $XDG_CONFIG_HOME or ~/.config
	kUserApplicationSupport,   ///< $XDG_DATA_HOME or ~/.local/share
	kLocalApplicationSupport,  ///< /usr/local/share
	kTemporaryItems,           ///< $TMPDIR or /tmp
	kProgramFolder,            ///< the folder that holds the running program
	kNumKinds
};

/** Writes the folder's absolute UTF-8 path, without a trailing "/" (the root
 * stays "/"), into buffer; false when it is unknown or does not fit. An
 * override set for the kind wins. Any thread (overrides are set before the
 * folders are used). */
bool get (Kind kind, char8* buffer, int32 capacity);

/** Replaces the folder of a kind for this process (null or empty: back to the
 * system's). For tests, so that nothing touches the real home folder; call it
 * before any path of that kind is built. */
void setOverride (Kind kind, const char8* path);

/** The platform's own answer, without overrides (platform/linux/). */
bool platformGet (Kind kind, char8* buffer, int32 capacity);

} // namespace SysFolders
