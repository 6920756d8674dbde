// The pool finder: searches the pool's audio clips and their regions with
// PAudioClipFilter (name, size, bit size and channel criteria, each switched
// on by its check box value, remembered in the settings group
// "PAudioClipFilter"). A region whose name matches becomes a result of its
// own (a PRegionClip).
//
// The search runs on a finder thread, but it never walks the pool nor reads
// a clip: the main thread copies what the criteria read (names, sizes,
// formats, region names) into a snapshot when the search begins
// (beginSearch), together with the filter's settings, and the thread reads
// only those copies, so a rename or a recording that changes the pool
// meanwhile cannot reach it.
#pragma once

#include "core/fthread.h"
#include "core/iptr.h"
#include "objects/cmobject.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CmRegularExpression;
class FPath;
class MRegionMarker;
class PAudioClip;
class PMediaDescriptor;
class PMediaFinder;
class PPool;
class UValueContainer;

/** What the criteria read of one clip and its regions, copied on the main
 * thread; the objects are held only to be handed out as results. */
struct PClipFacts
{
	struct Region
	{
		IPtr<MRegionMarker> marker;
		std::u16string name;
	};
	IPtr<PAudioClip> clip;
	std::u16string name;
	int64 frames = 0;
	float rate = 0.f;
	int32 bits = 0;
	int32 channels = 0;
	std::shared_ptr<FPath> file; ///< the first content file (null: none)
	std::vector<Region> regions;

	/** Main thread. */
	explicit PClipFacts (PAudioClip* clip);
};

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
	 * values disabled, name expression, reference bit size and the values
	 * the search reads copied); true: it ended (values enabled by the
	 * criteria). Main thread. */
	void setActive (bool enabled);
	/** Whether the clip matches; its matching named regions become results
	 * of the finder at once. The finder thread (reads only the facts and
	 * what setActive copied). */
	bool matches (const PClipFacts& facts, PMediaFinder& finder) const;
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
	// The values as the search began (copied by setActive (false)).
	int32 sizeUnits = kSeconds;
	int32 sizeMode = kLessThan;
	int64 sizeLow = 0;
	int64 sizeHigh = 0;
	int32 wantedChannels = 0;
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
	PPool* pool;
	IPtr<PAudioClipFilter> filter;
	std::vector<PClipFacts> snapshot;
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
