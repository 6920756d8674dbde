/*
 * Tells listeners about changes to watched files and folders, drawing on two sources: a thread
 * that waits on the kernel's watcher and the notices the file system gives of the program's own
 * changes. Both build a change object and post it as a message to the monitor, which passes it to
 * the matching listeners when the message is dispatched. A notice of the program's own is dropped
 * where the kernel watch already covers the path. Watched paths are counted across listeners, and
 * the thread runs only while some path is watched. The lock guards entries, ignore patterns and
 * the watcher pointer.
 */
#include "storage/fnmonitor.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "objects/cmregularexpression.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/sysmonitor.h"

#include <vector>

DEFINE_FCLASS (FileSystemChange, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FNPathEntry, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FNListenerEntry, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FNMonitor, &CmObject::metaClass, 0);

namespace {

// The process-wide monitor. Threads that change files read it, so it is
// handed out under a lock with a reference of their own.
FLock instanceLock{"FNMonitor instance"};
FNMonitor* theMonitor = nullptr;
bool shutDown = false;

IPtr<FNMonitor> currentMonitor ()
{
	// The reference is taken while the lock is held. Otherwise another thread could release the
	// last one between reading the pointer and counting it.
	FGuard guard (instanceLock);
	return IPtr<FNMonitor>::share (theMonitor);
}

// The native file system's notices of the program's own changes.
void programChange (int32 kind, const FPath* path, const FPath* other)
{
	if (IPtr<FNMonitor> monitor = currentMonitor ())
		monitor->postChange (kind, const_cast<FPath*> (path), const_cast<FPath*> (other));
}

// A native copy of any path, with a reference for the caller.
FNPath* nativeCopy (const FPath& path)
{
	// The result is always a new object, so a caller such as addWatch can change its kind without
	// touching the path it was given. Paths with no native form are rebuilt from their text and
	// kind.
	if (FNPath* native = FNFileSystem::toNativePath (path))
	{
		auto* copy = new FNPath (*native);
		native->release ();
		return copy;
	}
	return new FNPath (path.fullPath ().text16 (), path.getKind ());
}

// The path of an entry of a watched folder (or the item itself for an empty name).
FNPath* childOf (const FNPath& item, const std::string& name)
{
	auto* child = new FNPath (item);
	if (!name.empty ())
	{
		String text;
		text.assignUtf8 (name.c_str ());
		// The event gives only a name, so the kind is looked up on disk. An item that has already
		// gone cannot be classified and is then taken for a file.
		child->descend (text, FPath::kUnknownKind);
		child->classifyElement ();
		if (child->getKind () < 0)
			child->setKind (FPath::kFile);
	}
	return child;
}

// Whether a change at path reaches a listener watching watched: the item
// itself or anything inside it.
bool covers (FPath* watched, const FPath* path)
{
	// A null path matches nothing, which lets handleMessage pass otherPath without checking it;
	// only changes with a second path set it.
	return path && (watched->isEqual (path) || path->isInside (*watched));
}

} // namespace

ONE_TIME_SHUTDOWN (shutDownMonitor, "FNMonitor", 25)
{
	// The sink goes first so that no further notices arrive from the file system while the monitor
	// is taken down.
	FNFileSystem::setChangeSink (nullptr);
	FNMonitor* monitor = nullptr;
	{
		FGuard guard (instanceLock);
		monitor = theMonitor;
		theMonitor = nullptr;
		// From here on instance returns null instead of building a new monitor, so late callers
		// have to check the result.
		shutDown = true;
	}
	// Released outside the lock, because the destructor may wait for the watcher thread and would
	// hold up every other user of instanceLock meanwhile.
	if (monitor)
		monitor->release ();
	return true;
}

//------------------------------------------------------------------------------------------------

FileSystemChange::FileSystemChange (int32 changeKind, FPath* changed, FNPath* native, FPath* other)
    : kind (changeKind), path (changed), nativePath (native), otherPath (other)
{
	// Each pointer that is set gets its own reference, matched by the destructor. handleEvents
	// passes one object as both path and nativePath; it is counted twice and released twice.
	for (FObject* held : {static_cast<FObject*> (path), static_cast<FObject*> (nativePath),
	                      static_cast<FObject*> (otherPath)})
		if (held)
			held->addRef ();
}

// Goes through the main constructor so that the copy holds references of its own.
FileSystemChange::FileSystemChange (const FileSystemChange& other)
    : FileSystemChange (other.kind, other.path, other.nativePath, other.otherPath)
{
}

FileSystemChange::~FileSystemChange ()
{
	for (FObject* held : {static_cast<FObject*> (path), static_cast<FObject*> (nativePath),
	                      static_cast<FObject*> (otherPath)})
		if (held)
			held->release ();
}

//------------------------------------------------------------------------------------------------

FNPathEntry::FNPathEntry (FNPath* watched) : path (watched)
{
	if (path)
		path->addRef ();
}

FNPathEntry::~FNPathEntry ()
{
	if (path)
		path->release ();
}

//------------------------------------------------------------------------------------------------

FNMonitorThread::FNMonitorThread (FNMonitor* owner, SysMonitor::Queue* kernelQueue)
    : FThread ("File system monitor"), monitor (owner), queue (kernelQueue)
{
	priority = 0;
}

// Runs until the queue fails or a "q" arrives. Events delivered together with the "q" are still
// handled before the thread ends.
int32 FNMonitorThread::run ()
{
	if (!monitor)
		return 0;
	std::vector<SysMonitor::Event> events;
	std::string commands;
	for (;;)
	{
		commands.clear ();
		if (!SysMonitor::wait (queue, events, commands))
			return 0;
		monitor->handleEvents (&events);
		// "c" only wakes the thread; "q" ends it.
		if (commands.find ('q') != std::string::npos)
			return 0;
	}
}

//------------------------------------------------------------------------------------------------

FNMonitor* FNMonitor::instance ()
{
	FNMonitor* monitor = nullptr;
	{
		FGuard guard (instanceLock);
		if (!theMonitor && !shutDown)
			theMonitor = new FNMonitor;
		monitor = theMonitor;
	}
	if (monitor)
		FNFileSystem::setChangeSink (programChange);
	return monitor;
}

// Unlike the shutdown procedure this leaves shutDown alone, so a later call of instance builds a
// fresh monitor.
void FNMonitor::releaseInstance ()
{
	FNMonitor* monitor = nullptr;
	{
		FGuard guard (instanceLock);
		monitor = theMonitor;
		theMonitor = nullptr;
	}
	FNFileSystem::setChangeSink (nullptr);
	if (monitor)
		monitor->release ();
}

FNMonitor::FNMonitor ()
{
	listeners.ownership = CmContainer::kOwns;
	entries.ownership = CmContainer::kOwns;
	ignorePatterns.ownership = CmContainer::kOwns;
}

FNMonitor::~FNMonitor ()
{
	// The thread must be gone before the entries are cleared, since its event handling looks them
	// up.
	stopWatcher ();
	{
		FGuard guard (lock);
		for (int32 i = 0; i < entries.size (); i++)
			if (auto* entry = static_cast<FNPathEntry*> (entries.at (i)))
				closeEntry (entry);
		entries.removeAll ();
	}
	listeners.removeAll ();
	// Drops changes still queued for this object. The cast gives the same receiver address that
	// post uses.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<FObject*> (this));
}

// Callers hold the lock, both for the search and for as long as they use the entry returned.
FNPathEntry* FNMonitor::findEntry (const FPath& path) const
{
	for (int32 i = 0; i < entries.size (); i++)
	{
		auto* entry = static_cast<FNPathEntry*> (entries.at (i));
		if (entry && entry->path->isEqual (&path))
			return entry;
	}
	return nullptr;
}

FNPathEntry* FNMonitor::findEntry (int32 descriptor) const
{
	for (int32 i = 0; i < entries.size (); i++)
	{
		auto* entry = static_cast<FNPathEntry*> (entries.at (i));
		if (entry && entry->descriptor == descriptor)
			return entry;
	}
	return nullptr;
}

// Listeners are not under the lock, unlike entries. Adding and removing watches and dispatching
// messages therefore belong on one thread.
FNListenerEntry* FNMonitor::findListener (IFileSystemListener* listener) const
{
	for (int32 i = 0; i < listeners.size (); i++)
	{
		auto* entry = static_cast<FNListenerEntry*> (listeners.at (i));
		if (entry && entry->listener == listener)
			return entry;
	}
	return nullptr;
}

bool FNMonitor::addWatch (IFileSystemListener* listener, FPath* path)
{
	if (!listener || !path)
		return false;
	IPtr<FNPath> watched = IPtr<FNPath>::adopt (nativeCopy (*path));
	// The kind is looked up afresh. If the item cannot be classified, perhaps because it does not
	// exist yet, the caller's kind is used, or file if the caller has none.
	watched->setKind (FPath::kUnknownKind);
	if (!watched->classifyElement ())
		watched->setKind (path->getKind () >= 0 ? path->getKind () : (int16)FPath::kFile);
	{
		// One entry serves all listeners of a path: a second listener only raises the count. A new
		// entry is registered here only if the thread already runs; otherwise startWatcher
		// registers all entries together.
		FGuard guard (lock);
		if (FNPathEntry* entry = findEntry (*watched))
			entry->useCount.fetch_add (1);
		else
		{
			auto* created = new FNPathEntry (watched.get ());
			entries.add (created);
			if (watcher)
				registerEntry (created);
		}
	}
	FNListenerEntry* entry = findListener (listener);
	if (!entry)
	{
		entry = new FNListenerEntry (listener);
		listeners.add (entry);
	}
	entry->watched.add (watched.get ());
	// Changes by other processes come from the kernel watcher.
	if (!watcher)
		startWatcher ();
	return true;
}

// A null filter ends all watches of the listener. Returns false only if the listener is unknown,
// not when the filter matches nothing.
bool FNMonitor::removeWatch (IFileSystemListener* listener, FPath* filter)
{
	FNListenerEntry* entry = findListener (listener);
	if (!entry)
		return false;
	// Walks backwards, so removing an element does not shift those still to be visited.
	for (int32 i = entry->watched.size () - 1; i >= 0; i--)
	{
		auto* watched = static_cast<FPath*> (entry->watched.at (i));
		if (!watched || (filter && !watched->isEqual (filter)))
			continue;
		// Comes before removeAt because the path is still needed to find its entry.
		releasePath (watched);
		entry->watched.removeAt (i);
	}
	if (entry->watched.size () == 0)
		listeners.remove (entry);
	bool nothingWatched;
	{
		FGuard guard (lock);
		nothingWatched = entries.size () == 0;
	}
	if (nothingWatched)
		stopWatcher ();
	return true;
}

void FNMonitor::releasePath (FPath* path)
{
	FGuard guard (lock);
	FNPathEntry* entry = findEntry (*path);
	// fetch_sub gives the count before the subtraction, so 1 means the last user. With two users
	// the first call returns here and the second goes on to remove the entry.
	if (!entry || entry->useCount.fetch_sub (1) != 1)
		return;
	// The kernel watch has to end while the entry still has its descriptor; closeEntry wipes it.
	if (watcher)
		unregisterEntry (entry);
	closeEntry (entry);
	entries.remove (entry);
}

void FNMonitor::startWatcher ()
{
	flags |= 1;
	if (watcher)
		return;
	SysMonitor::Queue* queue = SysMonitor::create ();
	// Without a queue the monitor carries on, and changes made by the program itself are still
	// posted through the sink.
	if (!queue)
		return;
	auto* thread = new FNMonitorThread (this, queue);
	{
		FGuard guard (lock);
		// Set before the loop because registerEntry does nothing without a watcher. It also takes
		// the lock again on this thread, so the lock must allow nested use.
		watcher = thread;
		for (int32 i = 0; i < entries.size (); i++)
			registerEntry (static_cast<FNPathEntry*> (entries.at (i)));
	}
	if (!thread->start ())
	{
		// Undoes the setup: the descriptors belong to the queue about to be destroyed, so every
		// entry loses its own first.
		FGuard guard (lock);
		watcher = nullptr;
		for (int32 i = 0; i < entries.size (); i++)
			closeEntry (static_cast<FNPathEntry*> (entries.at (i)));
		delete thread;
		SysMonitor::destroy (queue);
	}
}

void FNMonitor::stopWatcher ()
{
	flags &= ~1;
	FNMonitorThread* thread = nullptr;
	{
		FGuard guard (lock);
		thread = watcher;
	}
	// The lock must not be held from here through the join. The thread takes it in handleEvents
	// and could then never finish.
	if (!thread)
		return;
	SysMonitor::wake (thread->getQueue (), 'q');
	thread->join ();
	// With the thread ended nobody waits on the queue any more, so descriptors, queue and thread
	// object can go in turn.
	FGuard guard (lock);
	watcher = nullptr;
	for (int32 i = 0; i < entries.size (); i++)
		closeEntry (static_cast<FNPathEntry*> (entries.at (i)));
	SysMonitor::destroy (thread->getQueue ());
	delete thread;
}

bool FNMonitor::registerEntry (FNPathEntry* entry)
{
	FGuard guard (lock);
	if (!entry || !watcher)
		return false;
	char8 native[FNPath::kNativePathSize];
	if (!entry->path->getNativePath (native))
		return false;
	// A negative descriptor means that the kernel does not watch this item. The entry stays, and
	// isWatchedByKernel skips it, so the program's own changes there are still posted.
	entry->descriptor = SysMonitor::addWatch (watcher->getQueue (), native);
	SysMonitor::wake (watcher->getQueue (), 'c');
	return entry->descriptor >= 0;
}

bool FNMonitor::unregisterEntry (FNPathEntry* entry)
{
	FGuard guard (lock);
	if (!entry || !watcher || entry->descriptor < 0)
		return false;
	// Another entry may share the kernel's watch (one item, two spellings).
	bool shared = false;
	for (int32 i = 0; i < entries.size (); i++)
		if (entries.at (i) != entry && static_cast<FNPathEntry*> (entries.at (i))->descriptor == entry->descriptor)
			shared = true;
	bool removed = shared || SysMonitor::removeWatch (watcher->getQueue (), entry->descriptor);
	SysMonitor::wake (watcher->getQueue (), 'c');
	return removed;
}

void FNMonitor::closeEntry (FNPathEntry* entry)
{
	// -1 marks an entry without a kernel watch. Only the mark is set here; ending the watch is up
	// to the caller.
	if (entry)
		entry->descriptor = -1;
}

// Returns -1 if the pattern is not in the list. Callers hold the lock, so the index stays valid
// while they use it.
int32 FNMonitor::findIgnorePattern (const char16* pattern) const
{
	for (int32 i = 0; i < ignorePatterns.size (); i++)
		if (static_cast<CmRegularExpression*> (ignorePatterns.at (i))->getPattern ().compare (ConstString (pattern), -1, 1) == 0)
			return i;
	return -1;
}

void FNMonitor::addIgnorePattern (const char16* pattern)
{
	if (!pattern)
		return;
	FGuard guard (lock);
	// A pattern already in the list is not added again, so a single removal is enough however
	// often it was added.
	if (findIgnorePattern (pattern) < 0)
		ignorePatterns.add (new CmRegularExpression (pattern, true));
}

void FNMonitor::removeIgnorePattern (const char16* pattern)
{
	if (!pattern)
		return;
	FGuard guard (lock);
	ignorePatterns.removeAt (findIgnorePattern (pattern));
}

bool FNMonitor::isIgnored (const char16* fullPath)
{
	if (!fullPath)
		return false;
	FGuard guard (lock);
	for (int32 i = 0; i < ignorePatterns.size (); i++)
		if (static_cast<CmRegularExpression*> (ignorePatterns.at (i))->match (fullPath))
			return true;
	return false;
}

void FNMonitor::patternForPath (const FPath& path, bool withContents, String& out)
{
	out = path.fullPath ();
	out.toWideString ();
	if (withContents)
		out.append (u"*");
	// A backslash would start an escape in the pattern, so each one is doubled: C:\dir becomes
	// C:\\dir.
	out.replaceText (u"\\", u"\\\\", true);
}

// Tells whether the watcher thread will report a change at this path by itself. With /a watched,
// /a and /a/b.txt count as covered, but /a/b/c.txt does not.
bool FNMonitor::isWatchedByKernel (const FPath& path)
{
	FGuard guard (lock);
	if (!watcher)
		return false;
	for (int32 i = 0; i < entries.size (); i++)
	{
		auto* entry = static_cast<FNPathEntry*> (entries.at (i));
		if (entry->descriptor < 0)
			continue;
		if (entry->path->isEqual (&path))
			return true;
		// Entries of a watched folder, not deeper: the kernel does not recurse.
		if (path.isInside (*entry->path))
		{
			FNPath parent (path.getFolder ().text16 (), FPath::kFolder);
			if (entry->path->isEqual (&parent))
				return true;
		}
	}
	return false;
}

void FNMonitor::postChange (int32 kind, FPath* path, FPath* other)
{
	if (!path)
		return;
	// Skips what the kernel will report, or listeners would hear it twice. A rename is skipped
	// only when both ends are covered; with one end outside, it is posted here with both paths.
	if (isWatchedByKernel (*path) && (!other || isWatchedByKernel (*other)))
		return;
	IPtr<FNPath> native = IPtr<FNPath>::adopt (nativeCopy (*path));
	if (isIgnored (native->fullPath ().text16 ()))
		return;
	post (new FileSystemChange (kind, path, native.get (), other));
}

// Delivery goes through the messenger, so listeners are not called from inside the file operation
// or on the watcher thread.
void FNMonitor::post (FileSystemChange* change)
{
	auto* message = new FMessage (kPathChanged);
	message->setObject ("change", change, true);
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<FObject*> (this), message);
	else
		message->release ();
}

// Called on the watcher thread. Entries are read under the lock and copied into item and old, so
// the posting below needs no entry.
void FNMonitor::handleEvents (const void* data)
{
	const auto& events = *static_cast<const std::vector<SysMonitor::Event>*> (data);
	for (const SysMonitor::Event& event : events)
	{
		IPtr<FNPath> item;
		IPtr<FNPath> old;
		{
			FGuard guard (lock);
			FNPathEntry* entry = findEntry (event.watch);
			// The watch may have been ended after the kernel queued this event; such events are
			// dropped.
			if (!entry)
				continue;
			if (event.kind == SysMonitor::kWatchEnded)
			{
				closeEntry (entry);
				continue;
			}
			item = IPtr<FNPath>::adopt (childOf (*entry->path, event.name));
			// The old path is known only if the folder the item left is watched too. If not, old
			// stays empty.
			if (event.kind == SysMonitor::kRenamed)
				if (FNPathEntry* from = findEntry (event.oldWatch))
					old = IPtr<FNPath>::adopt (childOf (*from->path, event.oldName));
			// The item itself went: its watch ends with it. When its folder is
			// watched too, the folder's event reports it: once is enough.
			if (event.name.empty () && event.kind == SysMonitor::kRemoved)
			{
				SysMonitor::removeWatch (watcher ? watcher->getQueue () : nullptr, entry->descriptor);
				closeEntry (entry);
				FNPath parent (item->getFolder ().text16 (), FPath::kFolder);
				FNPathEntry* folder = findEntry (parent);
				if (folder && folder->descriptor >= 0)
					continue;
			}
		}
		int32 kind = event.kind;
		// An item that came from an unwatched place looks new from here, so it is reported as
		// created. Other kinds pass through as they are, so the event and change numbers have to
		// agree.
		if (kind == SysMonitor::kRenamed && !old)
			kind = FileSystemChange::kCreated;
		if (isIgnored (item->fullPath ().text16 ()))
			continue;
		post (new FileSystemChange (kind, item.get (), item.get (), old.get ()));
	}
}

// Returns 0 for messages that are not meant for it and 1 for its own, even if the change object is
// missing.
int32 FNMonitor::handleMessage (FMessage* message)
{
	if (!message->hasId (kPathChanged))
		return 0;
	auto* change = FCast<FileSystemChange> (message->getCmObject ("change"));
	if (!change)
		return 1;
	// Listeners may end watches while they hear the change: walk a copy and
	// skip entries that went meanwhile.
	std::vector<IPtr<FNListenerEntry>> round;
	for (int32 i = 0; i < listeners.size (); i++)
		round.push_back (IPtr<FNListenerEntry>::share (static_cast<FNListenerEntry*> (listeners.at (i))));
	for (const IPtr<FNListenerEntry>& entry : round)
	{
		// The copy keeps the entry alive, but its listener may have ended its watches during an
		// earlier callback and must not be called any more.
		if (listeners.indexOf (entry.get ()) < 0)
			continue;
		for (int32 i = 0; i < entry->watched.size (); i++)
		{
			auto* watched = static_cast<FPath*> (entry->watched.at (i));
			// Either end of a rename is enough, so a listener hears of items that leave its folder
			// as well as those that arrive.
			if (covers (watched, change->path) || covers (watched, change->otherPath))
			{
				entry->listener->onFileSystemChange (change);
				// One call per change is enough: a listener watching both /a and /a/b hears of
				// /a/b/c once. Stopping here also avoids walking a watched list that the callback
				// may have changed.
				break;
			}
		}
	}
	return 1;
}
