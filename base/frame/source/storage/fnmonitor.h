// FNMonitor: changes of files and folders, collected from the program's own
// file operations and from the kernel (changes made by anyone), handed to
// interested listeners on the main thread as FileSystemChange objects.
#pragma once

#include "core/flock.h"
#include "core/fthread.h"
#include "objects/cmarray.h"

#include <atomic>

class FMessage;
class FNPath;
class FPath;
class FileSystemChange;
class FNMonitor;

namespace SysMonitor {
struct Queue;
}

/** Receives the changes inside the paths it watches, on the main thread. */
class IFileSystemListener
{
public:
	virtual void onFileSystemChange (FileSystemChange* change) = 0;

protected:
	~IFileSystemListener () = default;
};

/** One change. The paths are held with a reference each. */
class FileSystemChange : public CmObject
{
public:
	DECLARE_CMCLASS (FileSystemChange, CmObject)

	enum Kind : int32
	{
		kCreated = 1, ///< created or written
		kRemoved = 2, ///< removed, or moved away
		kModified = 3,
		kRenamed = 4, ///< path is the new path, otherPath the old one
	};

	/** Adds a reference to each path given. */
	FileSystemChange (int32 kind = 0, FPath* path = nullptr, FNPath* nativePath = nullptr, FPath* otherPath = nullptr);
	FileSystemChange (const FileSystemChange& other);
	FileSystemChange& operator= (const FileSystemChange&) = delete;
	~FileSystemChange () override;

	int32 kind;
	FPath* path;
	FNPath* nativePath;
	FPath* otherPath;
};

/** One watched item: its path, the kernel's watch number (-1 while none) and
 * how many watches of listeners use it. */
class FNPathEntry : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FNPathEntry, CmObject)

	explicit FNPathEntry (FNPath* path);
	~FNPathEntry () override;

	FNPath* path;
	int32 descriptor = -1;
	std::atomic<int32> useCount{1};
};

/** One listener and the paths it watches (shared: each holds a reference). */
class FNListenerEntry : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FNListenerEntry, CmObject)

	explicit FNListenerEntry (IFileSystemListener* listener) : listener (listener) { watched.ownership = CmContainer::kShares; }

	IFileSystemListener* listener;
	CmArray watched;
};

/** The watcher thread ("File system monitor"): waits on the kernel queue and
 * posts every change to the monitor. It never calls listeners. */
class FNMonitorThread : public FThread
{
public:
	FNMonitorThread (FNMonitor* monitor, SysMonitor::Queue* queue);
	int32 run () override;

	SysMonitor::Queue* getQueue () const { return queue; }

private:
	FNMonitor* monitor;
	SysMonitor::Queue* queue;
};

/** The process-wide monitor. Listeners are borrowed: a listener removes its
 * watches before it goes. Listener entries are changed and changes delivered
 * on the main thread; the path entries and ignore patterns are guarded by the
 * monitor's lock, since the watcher thread and the threads that change files
 * read them. */
class FNMonitor : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FNMonitor, CmObject)

	/** The monitor, made on the first call (from then on the native file
	 * system reports the program's own changes); null once the shut-down
	 * hook "FNMonitor" ran. Main thread. */
	static FNMonitor* instance ();
	/** Releases the monitor without marking it as shut down: a later
	 * instance call makes a new one. */
	static void releaseInstance ();

	/** "PathChanged": hands the change to every listener that watches the
	 * changed path, a folder holding it, or (for a rename) the old path or
	 * its folder; each listener once. 1 for it, 0 for other messages. */
	int32 handleMessage (FMessage* message) override;

	/** Watches the path (a file or folder; a reference is added) for the
	 * listener; changes made by other processes are reported too once the
	 * kernel watches the item. False for a null path or listener. */
	bool addWatch (IFileSystemListener* listener, FPath* path);
	/** Ends the listener's watches of paths equal to filter (all with null);
	 * false when the listener watches nothing. Stops the watcher when nothing
	 * is watched any more. */
	bool removeWatch (IFileSystemListener* listener, FPath* filter = nullptr);

	/** Starts the watcher thread (when the kernel queue can be made) and
	 * registers every watched item. */
	void startWatcher ();
	/** Ends the watcher thread and waits for it. */
	void stopWatcher ();
	bool isWatcherRunning () const { return watcher != nullptr; }

	/** Changes whose full path text matches a pattern are dropped. The same
	 * pattern (ignoring case) is added once. Any thread. */
	void addIgnorePattern (const char16* pattern);
	void removeIgnorePattern (const char16* pattern);
	bool isIgnored (const char16* fullPath);
	/** The path's full text (followed by "*" with contents), every backslash
	 * doubled, for use as an ignore pattern. */
	static void patternForPath (const FPath& path, bool withContents, String& out);

	/** Adds or deletes the kernel watch of the entry; false when the kernel
	 * refuses or no watcher runs. */
	bool registerEntry (FNPathEntry* entry);
	bool unregisterEntry (FNPathEntry* entry);
	/** Forgets the entry's kernel watch. */
	void closeEntry (FNPathEntry* entry);

	/** Builds a change of the kind and posts it to the monitor, unless its
	 * path is ignored. Any thread. FObject's own postChange stays
	 * callable beside it. */
	using FObject::postChange;
	void postChange (int32 kind, FPath* path, FPath* other);

	static constexpr const char8* kPathChanged = "PathChanged";

	~FNMonitor () override;

private:
	friend class FNMonitorThread;
	FNMonitor ();

	int32 flags = 0;
	CmArray listeners;
	CmArray entries;
	CmArray ignorePatterns;
	FLock lock{"FNMonitor"};
	FNMonitorThread* watcher = nullptr;

	FNPathEntry* findEntry (const FPath& path) const;
	FNPathEntry* findEntry (int32 descriptor) const;
	FNListenerEntry* findListener (IFileSystemListener* listener) const;
	void releasePath (FPath* path);
	/** True when the kernel watches the path or its folder: its changes come
	 * from there, and the program's own notice would report them twice. */
	bool isWatchedByKernel (const FPath& path);
	void handleEvents (const void* events);
	/** Posts the change (taking over its reference) to the monitor. */
	void post (FileSystemChange* change);
	/** The index of the pattern of this text (case ignored), or -1. */
	int32 findIgnorePattern (const char16* pattern) const;
};
