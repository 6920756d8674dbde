// Eternal time and project time: the stage interface that maps one to the
// other, the slices of project time a stretch of eternal time plays, the one
// process-wide mapping, and the per-track loop wrapper.
#pragma once

#include "core/frwspinlock.h"
#include "core/funknown.h"
#include "objects/cmobject.h"
#include "objects/tarray.h"
#include "timing/time/ttime.h"

/** A played stretch of project time for a stretch of eternal (play) time.
 * All four times count in the domain the caller asked in. */
struct TProjectSlice
{
	enum Flags : int32
	{
		kBeginsAtJumpTarget = 1, ///< begins at a cycle start or loop start
		kEndsAtJump = 2,         ///< ends at jumpTime (cycle end, loop end, skip point)
	};

	double projectStart = 0;
	double projectEnd = 0;     ///< exclusive
	double eternalOffset = 0;  ///< eternal minus project time, the same over the slice
	double jumpTime = 0;       ///< project time of the jump that ends the slice, else 0
	int32 flags = 0;

	double eternalStart () const { return projectStart + eternalOffset; }
	double eternalEnd () const { return projectEnd + eternalOffset; }
	bool operator== (const TProjectSlice& other) const = default;
};

using TProjectSlices = TArray<TProjectSlice>;

/** A stage of the mapping (the cycle stage, later the play-order engines).
 * Operations keep this order. They run inside the transformer's lock:
 * update exclusively, the others shared (timer, audio and loader threads),
 * so the transforms must not allocate (beyond the caller's array) nor block. */
class IEternalTransformer : public FUnknown
{
public:
	/** Re-reads the transport's locators, cycle switch, eternal time and
	 * position; bumps the change count when the mapping changed. */
	virtual void update (bool flag) = 0;
	virtual int32 getChangeCount () = 0;
	/** Appends the slices of the eternal range [start, end) in the domain. */
	virtual bool transformRange (const TTimeDomain& domain, TProjectSlices& slices, double start, double end) = 0;
	/** The project time of one eternal time, in the domain. */
	virtual double transformTime (const TTimeDomain& domain, double eternal) = 0;
	/** The transport performed a jump that a slice ended with. */
	virtual void jumpPerformed () = 0;
	/** The transport located. */
	virtual void locatePerformed () = 0;
	// Slots kept for stages still to come (play-order engines); the cycle
	// stage answers them with nothing, 0 or -1.
	virtual double reservedValue () = 0;
	virtual int32 reservedIndex () = 0;
	virtual void reservedNotice1 () = 0;
	virtual void reservedNotice2 () = 0;
	virtual int32 reservedCount () = 0;

	static constexpr FUID iid{0x6F1B2C3A, 0x4D5E4F60, 0x8A9B0C1D, 0x2E3F4A5B};

protected:
	~IEternalTransformer () = default;
};

/** What a stage that orders playback (a play-order engine) offers beside
 * the mapping: a locate to a place in the play order lands on the project
 * time that place plays, and a requested project position is told to it.
 * Asked of the stage through queryInterface; the cycle stage has none, so
 * locates keep their time. Main thread. */
class IPlayOrderLocate : public FUnknown
{
public:
	/** The project time a located time plays; false leaves it as it is. */
	virtual bool toProject (TTime& time) = 0;
	/** The user moved the project position there (a request, not a locate). */
	virtual void setProjectPosition (const TTime& time) = 0;

	static constexpr FUID iid{0x2D7E4B90, 0x61A34C1E, 0x9B58F0D2, 0x47C6A13E};

protected:
	~IPlayOrderLocate () = default;
};

/** The one mapping of the process from eternal (continuous play) time to
 * project time: eternal time minus a stored offset, or what the installed
 * stage answers. Reached through instance (); the transport installs the
 * cycle stage when it starts its clock.
 *
 * Threads: transformRange, transformTime and getChangeCount take shared
 * access to an FRwSpinLock (no system call, so the audio thread may call
 * them); setStage and update take it exclusively. setStage takes the
 * transport's listener lock before its own, the order of a broadcast whose
 * listener asks the mapping. */
class TEternalToProjectTransformer : public CmObject
{
public:
	DECLARE_CMCLASS (TEternalToProjectTransformer, CmObject)

	TEternalToProjectTransformer () = default;
	/** The same stages (references of its own) and offset, a lock of its own. */
	TEternalToProjectTransformer (const TEternalToProjectTransformer& other);
	~TEternalToProjectTransformer () override;

	/** The process-wide mapping, made on first use, gone at exit. */
	static TEternalToProjectTransformer& instance ();

	/** Installs the stage, or the default stage when none is given; updates
	 * it, refreshes the offset from the transport (none without one), and
	 * notifies dependents when a stage was given. */
	void setStage (IEternalTransformer* stage);
	/** Installs the default stage again as a given stage (with notice). */
	void reinstallDefaultStage ();
	/** References the new default stage and releases the old one; the
	 * current stage stays. */
	void setDefaultStage (IEternalTransformer* stage);
	/** The stage's update; without a stage the offset is refreshed from the
	 * transport (eternal time minus position; none without a transport). */
	using CmObject::update;
	void update (bool flag);
	/** The stage's change count; -1 without a stage. */
	int32 getChangeCount ();
	/** True once after the change count differs from lastSeen (which takes it). */
	bool checkPlayOrderChanged (int32& lastSeen);
	/** Appends the slices of [start, end); false, nothing appended, for a
	 * range shorter than one sample (samples) or 5 microseconds. */
	bool transformRange (const TTimeDomain& domain, TProjectSlices& slices, double start, double end);
	double transformTime (const TTimeDomain& domain, double eternal);
	/** A located time as the project time it plays: the stage's
	 * IPlayOrderLocate answer, else the time unchanged. */
	TTime toProject (const TTime& time);
	/** Tells the stage's IPlayOrderLocate a requested project position. */
	void setProjectPosition (const TTime& time);
	/** Forwarded to the stage (nothing without one). */
	void jumpPerformed ();
	void locatePerformed ();

	/** Whether the stage is a CmObject of that class. */
	bool isStageOfClass (const char* className);
	/** Whether the stage is the cycle stage and it cycles (or skips). */
	bool isCycling ();

	/** Whether a range is long enough to be played in the domain. */
	static bool isValidRange (const TTimeDomain& domain, double start, double end);

private:
	bool bypassesStage () const;

	IEternalTransformer* stage = nullptr;
	IEternalTransformer* defaultStage = nullptr;
	TTime offset;
	FRwSpinLock lock; // "EtTransformerLock"
};

/** What the loop slicer needs of a track's loop (the model's track loop
 * handler implements it). The getters copy the loop start or end, converted
 * into the given time's domain, into it and answer its value; without a
 * time they answer the stored value. */
class ITrackLoop
{
public:
	virtual bool isActive () = 0;
	virtual double getLoopStart (TTime* time) = 0;
	virtual double getLoopEnd (TTime* time) = 0;

protected:
	~ITrackLoop () = default;
};

/** Maps an eternal position back through a slice list: for the first slice
 * whose eternal stretch holds x (both ends included) the project time
 * x - offset; x itself when none does. No allocation, no lock (audio thread). */
double mapPositionThroughSlices (TProjectSlices& slices, double x);

/** Wraps the slices of the global mapping once more into the loop range of
 * one track, in step with eternal time (eternal time 0 plays the loop start).
 * Kept on the stack for one request. */
class TrackLoopSlicer
{
public:
	TrackLoopSlicer () = default;

	void init (ITrackLoop* loop, const TTimeDomain& domain);
	/** Re-reads the loop range; counts a change when it differs. */
	int32 refresh ();
	/** The global slices of [start, end) wrapped into the loop; false
	 * without a loop, when it is not active, or when the global mapping
	 * refuses the range. A loop of length 0 or less passes the global slices
	 * through. */
	bool transformRange (TProjectSlices& slices, double start, double end);

	int32 getChangeCount () const { return changeCount; }

private:
	void readLoop (double& start, double& end);

	const TTimeDomain* domain = &secondsDomain;
	ITrackLoop* loop = nullptr;
	int32 changeCount = 0;
	TTime lastLoopEnd;
	TTime lastLoopStart;
};
