// Project folders this program has open for writing. While one of our
// projects in a folder is open, the folder holds a lock file (kFileName)
// that names our process, so that another instance of the program never
// opens a project there for writing beside us: two writers of one folder
// can lose each other's takes. The lock goes with our process however it
// ends, and a file a process left behind when it died is taken over. Our
// own projects in one folder share one lock, counted. Main thread.
#pragma once

#include "core/fstring.h"

#include <string>

class FNPath;

class ProjectFolderLock
{
public:
	static constexpr const char8* kFileName = ".velora-dozu.lock";

	enum class State
	{
		kTaken,         ///< ours (now or already): key names it for release
		kHeldElsewhere, ///< another program holds it: pid and host say which
		kUnlocked       ///< the folder cannot hold a lock file (read-only, gone): nothing is held
	};

	struct Answer
	{
		State state = State::kUnlocked;
		int32 pid = 0;
		String host;
		std::string key; ///< the folder as held, for release; empty unless taken
	};

	/** Takes (or counts once more) the lock of the folder at the native
	 * path. */
	static Answer takeFolder (const std::string& folder);
	/** The same for the folder that holds the project file. */
	static Answer takeFileFolder (const FNPath& projectFile);
	/** Counts one hold of the key less; the last removes the lock file. An
	 * empty or unknown key does nothing. */
	static void release (const std::string& key);
	/** How many holds of the folder's lock we have (0: none). */
	static int32 countHolds (const std::string& folder);

	/** The alert a refused open shows: the project's name, who holds it. */
	static String heldText (const String& projectName, const Answer& answer);
};
