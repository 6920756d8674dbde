// Launch items: every file of a folder "Launch Items" becomes a launcher
// device of the studio with a device-panel entry that starts its program.
// The folder is looked for in the program's own folder, then one level up
// at a time (the folder that holds the program, and so on) until the next
// place would be the root. Start-up hook "LaunchDevices" (priority 50).
//
// A launch item is an attribute XML document with the root "launcher": its
// "name" and "path" (the program, "\" read as "/": a path starting with "."
// against the program's own contents folder, then any relative path against
// the launch items' folder, else a bare name looked up on the system's
// program path). The
// program is started as a child process without a shell: the item's texts
// never become a command line.
//
// Threads: main thread.
#pragma once

#include "devices/ports/pdevice.h"

class FNPath;

/** A device that starts an outside program when its view is asked for. */
class PLaunchDevice : public PDevice
{
public:
	DECLARE_CMCLASS (PLaunchDevice, PDevice)

	PLaunchDevice ();
	PLaunchDevice (const PLaunchDevice& other);

	/** "name" and "path". */
	bool loadAttributes (FAttributes& attributes) override;
	bool storeAttributes (FAttributes& attributes) override;
	/** The program's path ("\" read as "/"): absolute as it is, "./..." or
	 * "../..." against the contents folder, relative against the folder,
	 * else a bare name found on the program path; false when no program
	 * file is there. */
	bool resolvePath (const FNPath* itemsFolder);
	/** Any kind but 100 starts the program (and answers null). */
	CmObject* createView (int32 kind) override;

	const String& getLauncherName () const { return launcherName; }
	const String& getProgramPath () const { return resolved; }
	int32 countLaunches () const { return launches; }

private:
	String launcherName;
	String path;
	String resolved;
	int32 launches = 0;
};

/** The folder "Launch Items" from start upwards; null when none is found
 * before the root (a new path for the caller). */
FNPath* findLaunchItemsFolder (const FNPath& start);
/** Turns every launch item of the folder into a studio device (flags
 * 0x102) with its panel; answers how many were added. */
int32 createLaunchDevices (const FNPath& folder);
