// The project's tempo map: MTempoTrackEvent (the track, the one place where
// seconds and musical ticks meet), MTempoEvent (one tempo change),
// MTempoTrackNode (its events, sorted by tick position) and
// MTempoTrackAccessor (the cursor that invalidates the seconds cache when an
// edit ends). Conversions read an immutable MTempoMap that the main thread
// republishes after every change, so the timer and audio threads convert
// while the main thread edits.
#pragma once

#include "model/nodes/marraynode.h"
#include "model/tempo/mpointblocks.h"
#include "model/tempo/mpublishingnode.h"
#include "model/tempo/imusicalobjects.h"
#include "model/tempo/msnapshotcell.h"
#include "model/tracks/mtrackevent.h"
#include "model/data/meditmethods.h"
#include "transport/time/imusicaltracks.h"

#include <atomic>
#include <utility>
#include <vector>

/** One tempo change as the conversions see it. */
struct MTempoPoint
{
	double position = 0;          ///< ticks
	double seconds = 0;           ///< the cached real-time position
	float secondsPerQuarter = 0.5f;
	int32 type = 0;               ///< 0 jump, 1 ramp into this point

	/** Quarter notes per minute, in single precision as stored. */
	float bpm () const { return 60.f / secondsPerQuarter; }
};

/** The tempo map's points in blocks shared between versions (MPointBlocks):
 * a block is read with an offset of its positions and of its seconds. */
struct MTempoPointTraits
{
	using Point = MTempoPoint;
	struct Offset
	{
		double ticks = 0, seconds = 0;
	};
	/** What a shift asks of a block's points (its stored ones) to move them
	 * by offsets alone: every seconds value after the first is the sum of
	 * the one before it and the segment between them, counted without
	 * rounding and over no ramp (a ramp's seconds depend on where it lies,
	 * not only on its length); the grain and magnitude of the positions, and
	 * of the seconds and segments (MExactSums). */
	struct Summary
	{
		bool countsOn = false;
		int32 positionGrain = MExactSums::kNever, secondsGrain = MExactSums::kNever;
		double positionMagnitude = 0, secondsMagnitude = 0;
	};
	static MTempoPoint apply (const MTempoPoint& point, const Offset& offset)
	{
		MTempoPoint read = point;
		read.position += offset.ticks;
		read.seconds += offset.seconds;
		return read;
	}
	static void summarize (Summary& summary, const MTempoPoint* points, int32 count);
	/** Whether the block's points read with offset moved on by byTicks and
	 * bySeconds are exactly its points as read now plus those, each, and
	 * every seconds value still the sum a recount gives. */
	static bool shiftsExactly (const Summary& summary, const Offset& offset, double byTicks, double bySeconds);
};
using MTempoPoints = MPointBlocks<MTempoPointTraits>;

/** An immutable copy of the map with the rehearsal state, published by the
 * track. 480 ticks per quarter note. A segment runs from one point to the
 * next; the type of its end point gives its shape: 0 keeps the start's tempo
 * and jumps at the end, 1 ramps linearly over ticks, any other type counts
 * the stretch at 120 bpm from time zero. The last tempo holds on.
 *
 * Threads: const after publication; every function is real-time safe (no
 * allocation, no lock, no system call) and used alike by the main thread. */
class MTempoMap
{
public:
	/** Tempo at a tick position; the rehearsal tempo in rehearsal mode. */
	float getTempo (double ticks) const;
	/** The map's tempo at a tick position, rehearsal mode ignored; 120 without points. */
	float getTempoAt (double ticks) const;
	/** getTempo, and the stretch around the position where it holds
	 * (ITempoTrack::getTempoSpan): a held tempo from its point to the next. */
	float getTempoSpan (double ticks, double& from, double& to) const;
	float getTempoAtSeconds (double seconds) const;
	/** Not rounded. */
	double ticksToSeconds (double ticks) const;
	/** Results computed from the map are rounded to 1/1000 tick; rehearsal,
	 * non-positive times and an empty map are not. */
	double secondsToTicks (double seconds) const;

	/** The first point at the position, else the last before it, else 0; -1 when empty. */
	int32 seekTicks (double ticks) const;
	/** The point whose segment holds the time, by the binary search of the
	 * cached seconds; 0 with fewer than two points. */
	int32 seekSeconds (double seconds) const;

	/** Slope m (bpm per quarter note) and intercept c of the ramp from a to
	 * b, tempo (t) = m t / 480 + c; false when the points coincide (within 1e-8 tick). */
	static bool rampCoefficients (const MTempoPoint& a, const MTempoPoint& b, double& m, double& c);
	/** Seconds from p to the next point n. */
	static double segmentSeconds (const MTempoPoint& p, const MTempoPoint& n);

	/** In blocks that later versions share (a shift makes anew only the
	 * blocks it must). */
	MTempoPoints points;
	float rehearsalTempo = 120.f;
	bool rehearsalMode = false;
};

/** One tempo change: seconds per quarter note (float), the cached seconds,
 * the position in ticks (its start) and the type (0 jump, 1 ramp). It has no
 * length. Main thread. */
class MTempoEvent : public MEvent, public ITempoObject
{
	DECLARE_CMCLASS (MTempoEvent, MEvent)
public:
	MTempoEvent () = default;
	MTempoEvent (float secondsPerQuarter, double seconds, double position, int32 type)
	    : secondsPerQuarter (secondsPerQuarter), seconds (seconds), position (position), type (type)
	{
	}
	MTempoEvent (const MTempoEvent& other);

	tresult queryInterface (const TUID iid, void** object) override;
	uint32 addRef () override { return MEvent::addRef (); }
	uint32 release () override { return MEvent::release (); }

	/** "BPM" (float), "PPQ" (double) and "Func" (the type, only when not 0). */
	bool storeAttributes (FAttributes& attributes) override;
	/** "BPM" stored as 60 / BPM without clamping, else "TempoSPB" as it is,
	 * else 0.5; "PPQ" when present; "Func", absent 0. */
	bool loadAttributes (FAttributes& attributes) override;

	// ---- MEvent ----
	void setStart (double value) override { setPosition (value); }
	double getStart () const override { return getPosition (); }
	/** In the tempo node's blocks (MEventArray::keepStartsInBlocks) the
	 * position is stored less the block's offset. */
	bool keepsRelativeStart () const override { return true; }
	double getStoredStart () const override { return position; }
	void setStoredStart (double stored) override
	{
		position = stored;
		MPublishStamp::noteFieldWrite (MPublishStamp::kTempo);
	}
	double moveStoredStart (double by) override
	{
		MPublishStamp::noteFieldWrite (MPublishStamp::kTempo);
		return std::exchange (position, position + by);
	}
	void setLength (double) override {}
	double getLength () const override { return 0.; }
	int32 getOrderMode () const override { return kOrderByVertical; }
	/** The row a tempo change sorts by among changes at one position: its
	 * tempo in hundredths of a bpm. */
	int32 getVertical () const override { return getTempoHundredths (); }
	bool isZeroLength () const override { return true; }
	bool isGlobalTrackEvent () const override { return true; }
	bool isRootLeaf () const override { return true; }
	/** "tempo" in any case, else the event's kinds. */
	bool isKind (const char8* kind) const override;

	// ---- ITempoObject ----
	float getTempo () override { return 60.f / secondsPerQuarter; }
	/** Writes 60 / max (1, bpm) directly (edit objects write directly as
	 * well for now) and tells the tempo track; 0. */
	int32 setTempo (FUnknown* context, FUnknown* edit, float bpm) override;
	int32 getType () override { return type; }
	/** Writes the type unchecked and tells the tempo track; 0. */
	int32 setType (FUnknown* context, FUnknown* edit, int32 value) override;

	// ---- plain fields ----
	double getPosition () const { return position + startOffset (); }
	void setPosition (double ticks)
	{
		position = toStoredStart (ticks);
		MPublishStamp::noteFieldWrite (MPublishStamp::kTempo);
	}
	float getSecondsPerQuarter () const { return secondsPerQuarter; }
	void setSecondsPerQuarter (float value)
	{
		secondsPerQuarter = value;
		MPublishStamp::noteFieldWrite (MPublishStamp::kTempo);
	}
	double getSeconds () const { return seconds; }
	void setSeconds (double value) { seconds = value; }
	void setTypeValue (int32 value)
	{
		type = value;
		MPublishStamp::noteFieldWrite (MPublishStamp::kTempo);
	}
	/** The tempo in hundredths of a bpm, rounded (the event's integer value). */
	int32 getTempoHundredths () const;
	/** value / 100 raised to at least 1 bpm. */
	void setTempoHundredths (int32 value);
	/** The first event of a track cannot move and carries the lock mark 0x8;
	 * every other event can. */
	void markFirst (bool first);
	MTempoPoint point () const { return {getPosition (), seconds, secondsPerQuarter, type}; }

	/** 60 / max (1, bpm): the seconds per quarter note of every edit. */
	static float secondsPerQuarterOf (float bpm);

private:
	void changedDirectly ();

	float secondsPerQuarter = 0.5f;
	double seconds = 0;
	double position = 0; ///< less the block's offset (getPosition)
	int32 type = 0;
};

class MCommandPreparer;
class MTempoTrackEvent;
class MTempoTrackNode;

/** The accessor of a tempo node: when an editing accessor (modes 1 and 2)
 * ends after a change of the children, the seconds cache is invalid and the
 * maps are published again. Refuses to insert anything but tempo events;
 * counts every insertion and removal on the node (structureChanged). */
class MTempoTrackAccessor : public MCountingAccessor<MArrayAccessor, MTempoTrackNode>
{
	DECLARE_ABSTRACT_CMCLASS (MTempoTrackAccessor, MArrayAccessor)
public:
	MTempoTrackAccessor (MTempoTrackNode* node, uint32 mode);
	MTempoTrackAccessor (const MTempoTrackAccessor& other) : MCountingAccessor (other) {}
	~MTempoTrackAccessor () override;

	bool insert (MEvent* event) override;
};

/** The tempo events sorted by position (equal positions in insertion order).
 * Node flag 0x200 marks the seconds cache valid. Every editing accessor
 * (MTempoTrackAccessor) and every delivered change republishes the maps of
 * the tempo tracks that use the node; a load holds republishing until its
 * events are complete. Main thread. */
class MTempoTrackNode : public MPublishingNode<MTempoTrackNode, MArrayNode, MTempoTrackAccessor>
{
	DECLARE_CMCLASS (MTempoTrackNode, MArrayNode)
public:
	static constexpr uint32 kSecondsCacheValid = 0x200;
	/** The events' seconds are those a load read, not counted from the
	 * events (a table made from the last one counts on from counted ones). */
	bool hasStoredSeconds () const { return storedSeconds; }
	void setStoredSeconds (bool stored) { storedSeconds = stored; }

	MTempoTrackNode ();
	MTempoTrackNode (const MTempoTrackNode& other);

	/** After the delivery: after a change of the children, maps that differ
	 * from the events are rebuilt (cache and all) and published. */
	void onChangeDone (int32 message) override;

	bool isSecondsCacheValid () const { return (flags & kSecondsCacheValid) != 0; }
	void setSecondsCacheValid (bool valid) { setFlags (kSecondsCacheValid, valid); }
	/** The i-th event when it is a tempo event, else null. */
	MTempoEvent* tempoEventAt (int32 index) const;
	/** The event when it is a tempo event, else null. */
	static MTempoEvent* tempoEventOf (MEvent* event);

	/** Publishes the maps of every tempo track that uses the node (nothing
	 * while held). */
	void republish ();
	/** Publishes now what a batch of commands deferred. */
	void publishDeferred ();
	/** A child was written outside any accessor: marked changed, the cache
	 * invalidated, the maps published and the change posted. */
	void eventWritten (MTempoEvent* event);

	static FUnknown* create () { return new MTempoTrackNode; }

private:
	bool storedSeconds = false;
};

/** The tempo track. Holds its MTempoTrackNode (as its content node), the
 * rehearsal tempo (120 at first) and the rehearsal mode (off), and the
 * published MTempoMap.
 *
 * Threads: the ITempoTrack conversions, getTempoAt, getRehearsalTempo,
 * isRehearsalMode, isTempoChanged and hasTempoChanges read the published map
 * and a mirror of the node's change bits: any thread, real-time safe. Every
 * other operation, and every edit of the node, on the main thread. */
class MTempoTrackEvent : public MTrackEvent, public ITempoTrack
{
	DECLARE_CMCLASS (MTempoTrackEvent, MTrackEvent)
public:
	/** The slow-down mark of the integer-keyed attributes ('TtSd'). */
	static constexpr uint32 kSlowDownKey = 0x64537454;

	/** Empty: no tempo event. */
	MTempoTrackEvent ();
	/** One event at tick 0 with the tempo (raised to at least 1 bpm). */
	explicit MTempoTrackEvent (float bpm);
	/** Shares the content node (MTrackEvent's copy); same rehearsal state. */
	MTempoTrackEvent (const MTempoTrackEvent& other);
	~MTempoTrackEvent () override;

	tresult queryInterface (const TUID iid, void** object) override;
	uint32 addRef () override { return MTrackEvent::addRef (); }
	uint32 release () override { return MTrackEvent::release (); }

	/** Binary form (class version 2): int32 n; n records of float seconds
	 * per quarter, double seconds, double position, int16 type; float
	 * rehearsal tempo, 16-bit rehearsal mode; the integer-keyed attributes.
	 * Nothing of MTrackEvent. */
	bool store (FArchive& archive) override;
	/** n <= 0 fails; the stored seconds are trusted. Version 1 adds the
	 * rehearsal fields, a stored MTempoTrackEvent class version of 2 the attributes. */
	bool load (FArchive& archive) override;
	/** "TempoEvent" (the events), "RehearsalTempo", "RehearsalMode" (1 when
	 * on) and "Additional Attributes". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** A change delivered from the own node publishes the map first. */
	void updateFrom (CmObject* sender, int32 message) override;

	// ---- MEvent ----
	/** The node's name, or the translated "Tempo". */
	const char16* getNodeName () const override;
	bool isLocked () const override;
	/** The node's domain: ticks over this track and the root's signature
	 * track; the default domain without a root. */
	void attachToRoot (MRootLink* root) override;
	/** Only null or an MTempoTrackNode. */
	bool setChildNode (MDataNode* node) override;
	/** Only the musical (ticks) domain. */
	void setDomain (const TTimeDomain& domain) override;
	bool isKind (const char8* kind) const override;

	// ---- ITempoTrack ----
	float getTempo (double ticks) override;
	float getTempoAtSeconds (double seconds) override;
	double secondsToTicks (double seconds) override;
	double ticksToSeconds (double ticks) override;
	/** A rehearsal tempo of 0 or below (or not a number) would make every
	 * conversion infinite: it is ignored. Main thread. */
	void setRehearsalTempo (float bpm) override;
	float getRehearsalTempo () override;
	void setRehearsalMode (bool on) override;
	bool isRehearsalMode () override;
	/** A change of the children, of the instances or of the rehearsal state
	 * (node bits 0x1, 0x8, 0x400) is not delivered yet. */
	bool isTempoChanged () override;
	float getTempoSpan (double ticks, double& from, double& to) override;
	/** Moves with every published map. */
	uint32 getEditCount () override;

	/** MTempoTrackEditMethods. */
	MEditMethods* getEditMethods () override;
	// ---- own operations ----
	/** More than one event. */
	virtual bool hasTempoChanges ();
	/** One step "Set Constant Tempo" of the owner root's history: the first
	 * event takes the tempo, every other is removed. */
	virtual bool setConstantTempo (float bpm);
	/** Every tempo times the factor, executed at once and not recorded;
	 * the result of the execution. */
	virtual bool scaleTempos (double factor);
	/** The rehearsal tempo as one step "Set Tempo". */
	virtual bool submitRehearsalTempo (double bpm);
	/** Slowing down switched as one step "Rehearsal Mode". */
	virtual bool submitSlowDown (bool on);

	/** Switching on marks the track ('TtSd' 1) and scales the tempos by
	 * 0.75, off takes the mark away and scales them back; false when the
	 * track is switched so already. */
	bool setSlowedDown (bool on);
	/** Multiplies the tempos from a up to a jump at b (a ramp ending at b is
	 * scaled at its end as well), inserting events at a and b when none lies
	 * within 0.1 tick ("Insert Tempo Events", then "Process Tempo"). False
	 * only without an accessor. */
	bool processTempo (double fromTicks, double toTicks, double factor);
	/** Sets the tempo and type of the event within 0.0001 tick of the
	 * position, or inserts one there; one step "Set Tempo" with an owner
	 * root, directly without. False when nothing changes. */
	bool setTempoAt (int32 type, double ticks, float bpm);
	/** Adds to the preparer what keeps bars firstBar up to endBar at their
	 * length in seconds when they take the signature and their length in
	 * ticks changes by deltaTicks: their events moved and scaled by the new
	 * bar length over the old, a tempo event at the new end with the tempo
	 * found at the old end, and the events from the old end on moved by
	 * deltaTicks. 0. */
	int32 rescaleForBarChange (MCommandPreparer& preparer, int32 firstBar, int32 endBar, int32 numerator,
	                           int32 denominator, double deltaTicks);
	/** The seconds per quarter note of every event, in list order. */
	void getTempos (std::vector<float>& secondsPerQuarter);
	/** Writes them back (as many as there are events) and sets or clears the
	 * slow-down mark, through a write accessor. */
	void restoreTempos (const std::vector<float>& secondsPerQuarter, bool slowedDown);
	/** The map's tempo, rehearsal mode ignored. */
	float getTempoAt (double ticks);
	/** Recomputes the cached seconds of the events when the node's cache is
	 * invalid; makes the first event sit locked at tick 0. Main thread. */
	void updateSecondsCache ();
	/** Builds the map from the node and publishes it. Main thread. */
	void publish ();
	/** Whether the published table is the noted shift's result: built
	 * after it, nothing changed since (its stamp holds). Main thread. */
	bool holdsShift (const MRunShift& shift) const
	{
		return published == MPublishStamp::now () && publishedStructure == shift.structureAfter &&
		       publishedWrites == shift.writesAfter;
	}
	/** Publishes only when the events or the rehearsal state differ from the
	 * published map. A delivered change that an edit published already costs
	 * nothing while the map's stamp (MPublishStamp) still holds, else a
	 * comparison, not a rebuild. Main thread. */
	void publishIfStale ();
	/** With exactly one event, that event takes the rehearsal tempo. */
	void syncSingleEventToRehearsalTempo ();
	bool isSlowedDown () const { return hasAttribute (kSlowDownKey); }

	MTempoTrackNode* getTempoNode () const;
	/** The published map, for tests and the main thread. */
	const MTempoMap* peekMap () const { return map.peek (); }
	/** Maps replaced but not yet freed (tests). */
	int32 countRetiredMaps () const { return map.countRetired (); }

	static constexpr uint32 kRehearsalChanged = 0x400;

private:
	/** On the thread of an open batch of commands, a deferred publication
	 * happens before the read. Any thread, real-time safe elsewhere. */
	void publishBeforeRead ();
	/** The map made from the last one and the node's noted shift
	 * (MRunShift) where it holds for this track: one kept from an earlier
	 * shift that led to it (MShiftedTables), else counted on from the last;
	 * the name of its content, 0 (nothing made) otherwise. */
	uint64 publishShifted (MTempoMap& next, MTempoTrackNode& node);
	void rehearsalChanged ();
	void insertFirstEvent (float bpm);

	float rehearsalTempo = 120.f;
	bool rehearsalMode = false;
	MSnapshotCell<MTempoMap> map;
	MPublishStamp published; ///< what the map was built from (main thread)
	// What the map was built from, for a map made from it (main thread):
	// the node's structure count, the tempo events' write count, and
	// whether its seconds are counted from the events (not a load's).
	uint32 publishedStructure = 0;
	uint32 publishedWrites = 0;
	bool publishedCounted = false;
	// The name of the map's content (MShiftedTables) and the maps of the
	// last shifts.
	uint64 publishedContent = 0;
	MShiftedTables<MTempoMap> shiftedTables;
	std::atomic<uint32> edits {newTrackEditCount ()};
};

/** The first event of the track that reports itself selected; null for a
 * null track or none. */
MTempoEvent* findFirstSelectedTempoEvent (MTempoTrackEvent* track);

/** The tempo track's edit methods (one process-wide instance): time
 * inserted into or deleted from the project keeps the tempo curve outside
 * the range as it was and mends it at the seams. Inserted time plays at the
 * tempo in force at its start (a ramp across it goes on after the gap);
 * after deleted time the tempo that held at its end goes on from the cut (a
 * ramp into the cut ends on the tempo it had there). The first event never
 * moves. Commands go into the caller's preparer. Main thread. */
class MTempoTrackEditMethods : public MEditMethods
{
public:
	static MTempoTrackEditMethods& instance ();

	bool insertTime (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans, bool checkOnly,
	                 bool keep, MAccessor* accessor) override;
	bool deleteTime (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep, MAccessor* accessor,
	                 double start, double length) override;
	/** Tempo events are never removed as overlapping. */
	bool removesOverlaps () override { return false; }
	/** The tempo events of the range (ticks from its start), always opening
	 * with the tempo that holds at its start and closing with the one at
	 * its end (an event of the next event's type); null for another track
	 * or an empty range. */
	MTransferTrack* copyRange (MContext& context, int32 flags, int32 mode, double start, double length) override;
	/** The transfer's tempo events at the span's start: flag 1 inserts
	 * (later events move by the span), else they overwrite it; the tempo
	 * before the span stays as it was and the one that held at its end
	 * resumes there. False for a locked track, flag 0x800 or a start
	 * before 0. */
	bool pasteTransfer (MCommandPreparer& preparer, MContext& context, MTransferTrack& transfer,
	                    const MTransferSpans& spans, int32 flags, int32 mode, int32* pasted = nullptr) override;
};
