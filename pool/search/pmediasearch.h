// The media search: finds audio clips among the media of a pool (on the main
// thread) or among audio files on disk (on the search thread), with a media
// filter composed of attribute filters, and keeps the results sorted.
//
// PSearchThread ("Pool Search Thread", the lowest priority) walks a folder
// depth-first and posts every clip that passes to its receiver as
// "MsgObjectFound" (attribute "Object", the message holds the clip), then
// "MsgFindFinished" once. PMediaSearch is the receiver: it owns the results,
// starts and stops the thread, and when it goes (or is detached) it stops
// the thread, joins it and drops the messages still queued for it.
#pragma once

#include "core/fthread.h"
#include "core/iptr.h"
#include "objects/cmobject.h"

#include <atomic>
#include <vector>

class FNPath;
class PAudioClip;
class PMediaFilter;
class PPool;

class PSearchThread : public FThread
{
public:
	/** filter: shared (a reference); root: copied, or null for every hard
	 * disk volume (collected here, on the caller's thread); receiver:
	 * borrowed, told by posted messages only. wholeVolume: the root is a
	 * volume's root, searched without entering other volumes mounted inside
	 * it (always so for the hard disks, each of which is walked once). */
	PSearchThread (PMediaFilter* filter, const FNPath* root, FUnknown* receiver, bool wholeVolume = false);
	~PSearchThread () override;

	/** The search thread: the walk, then "MsgFindFinished". */
	int32 run () override;
	/** Asks the walk to end after the entry it is at. Any thread. */
	void stop () { stopRequested.store (true, std::memory_order_relaxed); }
	bool isStopRequested () const { return stopRequested.load (std::memory_order_relaxed); }

	/** The clip of a file that has a registered audio file type, opens, holds
	 * frames and passes the filter (the caller's reference), else null. Any
	 * thread. */
	static PAudioClip* createMatchingClip (const PMediaFilter& filter, const FNPath& path);

private:
	/** The folders to walk, in order, each depth-first. */
	const std::vector<std::string>& getRoots () const { return roots; }

private:
	void walk (const std::string& start, const std::vector<std::string>& extensions);

	IPtr<PMediaFilter> filter;
	std::vector<std::string> roots;       ///< UTF-8 native paths
	bool sameVolume = false;              ///< no walk leaves its root's volume
	std::vector<std::string> mountPoints; ///< sorted; with sameVolume, not entered
	FUnknown* receiver;
	std::atomic<bool> stopRequested {false};
};

/** The search and its results (main thread). */
class PMediaSearch : public CmObject
{
	DECLARE_ABSTRACT_CMCLASS (PMediaSearch, CmObject)
public:
	explicit PMediaSearch (PPool* pool = nullptr);
	~PMediaSearch () override;
	PMediaSearch (const PMediaSearch&) = delete;
	PMediaSearch& operator= (const PMediaSearch&) = delete;

	/** The media filter of the next search (a reference of its own). */
	void setFilter (PMediaFilter* filter);
	/** Searches the pool now: its media in tree order, each that passes
	 * becomes a result. */
	void searchPool ();
	/** Starts the search thread over the folder (null: every hard disk
	 * volume; wholeVolume: a volume's root, its own files only); false while
	 * one runs or when it cannot start. */
	bool startDiskSearch (const FNPath* folder, bool wholeVolume = false);
	/** Asks a running search to stop; its "MsgFindFinished" ends it. */
	void requestStop ();
	bool isSearching () const { return thread != nullptr; }
	/** Stops and joins a running search, ends it and drops the messages
	 * queued for this object: what leaving the window does. */
	void detach ();

	/** Change messages its dependents hear (after kChanged for new results). */
	static constexpr int32 kSearchFinished = 2001;

	/** "MsgObjectFound" (-1 without an object), "MsgFindFinished"; the
	 * dependents hear kChanged for a result, kSearchFinished at the end. */
	int32 handleMessage (FMessage* message) override;

	// ---- results ----
	/** The sort key: column + 1 (1 name, 2 length, 3 sample rate, 4 bit size,
	 * 5 channels, 6 file time, 7 file size, 8 path), negative descending. */
	void setSortKey (int32 key);
	int32 getSortKey () const { return sortKey; }
	/** -1, 0 or 1 by the key. */
	static int32 compareResults (CmObject* a, CmObject* b, int32 key);
	/** At its sorted place; equal results keep their order of arrival. */
	void insertSorted (CmObject* result);
	/** A full sort by the current key; equal results keep their order. */
	void sortResults ();
	const std::vector<IPtr<CmObject>>& getResults () const { return results; }
	void clearResults ()
	{
		results.clear ();
		lastFound = nullptr;
	}
	/** The result inserted last (held by the results), or none. */
	CmObject* getLastFound () const { return lastFound; }
	/** Told when a search ended (tests, the view). */
	int32 getFinishedCount () const { return finishedCount; }

private:
	void finishSearch ();

	PPool* pool;
	IPtr<PMediaFilter> filter;
	PSearchThread* thread = nullptr;
	std::vector<IPtr<CmObject>> results;
	CmObject* lastFound = nullptr; ///< one of results
	int32 sortKey = 1;
	int32 finishedCount = 0;
};
