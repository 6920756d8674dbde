// Seam to the kernel's file-change notification: a queue of watches on files
// and folders, read by one watcher thread, with a wake pipe whose single
// command bytes ("c": look again, "q": quit) reach the waiting thread.
// Linux: platform/linux/sysmonitor.cpp (inotify).
#pragma once

#include "core/ftypes.h"

#include <string>
#include <vector>

namespace SysMonitor {

struct Queue;

/** What happened to a watched item or to an entry of a watched folder. */
enum EventKind : int32
{
	kWritten = 1,      ///< a file was written and closed, or an entry other than a file created
	kRemoved = 2,      ///< deleted, or moved away (an unpaired move)
	kModified = 3,     ///< attributes changed
	kRenamed = 4,      ///< moved within the watched folders: name is the new name, oldName the old one
	kWatchEnded = 5,   ///< the kernel dropped the watch (the item is gone); no change of its own
};

struct Event
{
	int32 watch = -1;     ///< the watch the event came through
	int32 kind = 0;
	std::string name;     ///< the entry inside a watched folder; empty for the item itself
	int32 oldWatch = -1;  ///< kRenamed: the watch of the old name's folder
	std::string oldName;  ///< kRenamed: the old entry name
};

/** A queue with its wake pipe (all close-on-exec); null when the system
 * cannot make one. */
Queue* create ();
void destroy (Queue* queue);

/** Watches the item at path (UTF-8): a folder's entries and the item itself.
 * The watch number, or -1 when it cannot be watched. Watching one item twice
 * gives the same number. Any thread. */
int32 addWatch (Queue* queue, const char8* path);
/** Ends a watch; false when the kernel refuses (it is gone already). */
bool removeWatch (Queue* queue, int32 watch);

/** Writes one command byte into the wake pipe. Any thread. */
bool wake (Queue* queue, char8 command);

/** Waits without time limit for kernel events or a command. Answers the
 * events read (moves paired into renames) and appends the commands read to
 * commands; false when waiting failed. The watcher thread only. */
bool wait (Queue* queue, std::vector<Event>& events, std::string& commands);

} // namespace SysMonitor
