// The pool finder: searches the pool's audio clips and their regions with
// PAudioClipFilter (name, size, bit size and channel criteria, each switched
// on by its check box value, remembered in the settings group
// "PAudioClipFilter"). A region whose name matches becomes a result of its
// own (a PRegionClip).
//
// The search runs on a finder thread, but it never walks the pool: the main
// thread takes a snapshot of the media and their region markers when the
// search begins (beginSearch), and the thread walks only that snapshot, so a
// recording or an edit that changes the pool meanwhile cannot reach it.
#pragma once

#include "core/fthread.h"
#include "core/iptr.h"
#include "objects/cmobject.h"

#include <atomic>
#include <vector>

class CmRegularExpression;
class MRegionMarker;
class PAudioClip;
class PMediaDescriptor;
class PMediaFinder;
class PPool;
class UValueContainer;

class PAudioClipFilter : public CmObject
{
	DECLARE_ABSTRACT_CMCLASS (PAudioClipFilter, CmObject)
public:
	enum Criteria : int32 { kName = 1, kSize = 2, kBitSize = 4, kChannels = 8 };
	enum Units : int32 { kSeconds, kMinutes, kFrames, kBytes };
	enum Mode : int32 { kLessThan, kMoreThan, kBetween };

	/** Reads the settings group (criteria and every value). */
	PAudioClipFilter ();
	/** Writes the settings group. */
	~PAudioClipFilter () override;
	PAudioClipFilter (const PAudioClipFilter&) = delete;
	PAudioClipFilter& operator= (const PAudioClipFilter&) = delete;

	/** false: a search starts (criteria from the values' enabled states,
	 * values disabled, name expression and reference bit size made); true:
	 * it ended (values enabled by the criteria). Main thread. */
	void setActive (bool enabled);
	/** Clips only; matching named regions of the snapshot entry become
	 * results of the finder at once. The finder thread. */
	bool matches (CmObject* object, const std::vector<IPtr<MRegionMarker>>& regions, PMediaFinder& finder);
	/** Switches a criterion's values on or off (its check box). */
	void setCriterion (int32 criterion, bool on);
	int32 getCriteria () const { return criteria; }
	UValueContainer& getValues () const { return *values; }
	/** The start-up hook's defaults when the group holds no values. */
	static void writeDefaultSettings ();

	void updateFrom (CmObject* sender, int32 message) override;

private:
	void applyEnabling ();

	UValueContainer* values;
	int32 criteria = kName;
	int32 referenceBits = 0;
	CmRegularExpression* expression = nullptr; ///< counted
};

class PMediaFinder : public CmObject
{
	DECLARE_ABSTRACT_CMCLASS (PMediaFinder, CmObject)
public:
	explicit PMediaFinder (PPool* pool);
	~PMediaFinder () override;

	PAudioClipFilter& getFilter () const { return *filter; }
	/** Main thread: the filter's search state and the snapshot of the pool. */
	void beginSearch ();
	/** The search over the snapshot (any one thread); stops between objects
	 * when stop is set. */
	void search (const std::atomic<bool>& stop);
	/** Main thread, after the search: the snapshot let go, the filter's
	 * values enabled again. */
	void endSearch ();

	/** The finder thread during a search, the main thread after it. */
	void addResult (CmObject* result);
	const std::vector<IPtr<CmObject>>& getResults () const { return results; }

private:
	struct Entry
	{
		IPtr<PMediaDescriptor> medium;
		std::vector<IPtr<MRegionMarker>> regions;
	};
	PPool* pool;
	IPtr<PAudioClipFilter> filter;
	std::vector<Entry> snapshot;
	std::vector<IPtr<CmObject>> results;
};

/** Runs a pool finder's search on its own thread ("Finder") and posts
 * "MsgFindFinished" to the receiver when it ended. */
class PMediaFinderThread : public FThread
{
public:
	PMediaFinderThread (PMediaFinder& finder, FUnknown* receiver);
	int32 run () override;
	void stop () { stopRequested.store (true, std::memory_order_relaxed); }

private:
	PMediaFinder& finder;
	FUnknown* receiver;
	std::atomic<bool> stopRequested {false};
};
