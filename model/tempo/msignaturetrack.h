// The project's signature track: MSignatureTrackEvent (the track, the one
// authority for bars and beats), MTimeSignatureEvent (one signature change
// at a bar), MSignatureTrackNode (its events in a list ordered by bar) and
// the walkers over signature events. Conversions read an immutable
// MSignatureList that the main thread republishes after every change, so the
// timer and audio threads convert while the main thread edits.
#pragma once

#include "model/nodes/mlistnode.h"
#include "model/tempo/mpointblocks.h"
#include "model/tempo/mpublishingnode.h"
#include "model/tempo/imusicalobjects.h"
#include "model/tempo/msnapshotcell.h"
#include "model/tracks/mtrackevent.h"
#include "model/data/meditmethods.h"
#include "transport/time/imusicaltracks.h"

#include <atomic>
#include <vector>

class CmIterator;
class CmRational;

/** One signature change as the conversions see it. */
struct MSignaturePoint
{
	int64 bar = 0;
	int64 start = 0;       ///< tick where the signature starts (summed from the first)
	int64 end = INT64_MAX; ///< where the next one starts; the largest value for the last
	int32 beatLength = 480;
	int32 barLength = 1920;
	int16 numerator = 4;
	int16 denominator = 4;
};

/** The signature list's points in blocks shared between versions
 * (MPointBlocks): a block is read with an offset of its bars and of its
 * starts and ends (in two's-complement wrapping, as the list counts). */
struct MSignaturePointTraits
{
	using Point = MSignaturePoint;
	struct Offset
	{
		int64 bars = 0, ticks = 0;
	};
	/** The least and greatest stored bar, and start or end, of a block: a
	 * shift moves it by offsets alone while no sum with them wraps (the
	 * order of its points stays) and its bars count exactly in doubles. */
	struct Summary
	{
		int64 lowestBar = 0, highestBar = 0, lowestTick = 0, highestTick = 0;
	};
	static MSignaturePoint apply (const MSignaturePoint& point, const Offset& offset)
	{
		MSignaturePoint read = point;
		read.bar = int64 (uint64 (point.bar) + uint64 (offset.bars));
		read.start = int64 (uint64 (point.start) + uint64 (offset.ticks));
		read.end = int64 (uint64 (point.end) + uint64 (offset.ticks));
		return read;
	}
	static void summarize (Summary& summary, const MSignaturePoint* points, int32 count);
	/** Whether the block's points read with offset moved on by bars and
	 * ticks keep their order and are bars a start of a double moved on by
	 * bars sets (MTimeSignatureEvent::barOfStart). */
	static bool shiftsExactly (const Summary& summary, const Offset& offset, int64 bars, int64 ticks);
};
using MSignaturePoints = MPointBlocks<MSignaturePointTraits>;

/** An immutable copy of the signature list, published by the track. 1920
 * ticks per whole note: a beat of N/D lasts 1920 / D ticks and a bar N of
 * them, in 32-bit integers with the division first. A signature whose beat
 * or bar would last 0 ticks or less (a numerator or denominator of 0 or
 * below, a denominator above 1920: only damaged data) counts a bar of 1920
 * and a beat of 480 ticks.
 *
 * Threads: const after publication; every function is real-time safe and
 * used alike by the main thread. */
class MSignatureList
{
public:
	/** False for an empty list and for positions whose whole part does not
	 * fit 64 bits. A negative position counts from the whole tick below it
	 * (its floor): -0.5 lies half a tick after tick -1. */
	bool ticksToBar (SignatureBarInfo& out, double ticks, int32* governing = nullptr) const;
	/** The numerator and denominator ticksToBar gives, and its answer. */
	bool signatureAt (double ticks, int16& numerator, int16& denominator) const;
	/** signatureAt, and the stretch around the position where it holds
	 * (ISignatureTrack::signatureSpan); none in a damaged list. */
	bool signatureSpan (double ticks, int16& numerator, int16& denominator, double& from, double& to) const;
	/** 2^63 for an empty list; beats are not limited to the numerator. */
	double barToTicks (int64 bar, int32 beat, double tick) const;
	/** Mode 0 to the nearest bar start (half rounds down), 2 up beyond the
	 * threshold, others down; negative positions give 0. */
	int64 roundToBar (int64 ticks, int32 mode, int32 threshold) const;

	/** The beat and bar lengths of a signature (damaged ones as above). */
	static void lengthsOf (int16 numerator, int16 denominator, int32& beatLength, int32& barLength);

	/** In blocks that later versions share (a shift makes anew only the
	 * blocks it must). */
	MSignaturePoints points;
	/** Starts and bars ascend (the list's invariant); damaged lists that do
	 * not are walked from the front instead of searched. */
	bool ordered = true;

private:
	int32 governingStart (int64 ticks) const;
};

/** One time-signature change: the bar where it starts (the event's start),
 * numerator and denominator, three sub-numerators and signature flags that
 * are carried and stored but read by no conversion. Exempt from overlap
 * removal; locked (flag 0x8) exactly while at bar 0. Main thread. */
class MTimeSignatureEvent : public MEvent, public ISignatureObject
{
	DECLARE_CMCLASS (MTimeSignatureEvent, MEvent)
public:
	/** The flag that keeps the event out of overlap removal. */
	static constexpr uint32 kNoOverlapRemoval = 0x2000;
	/** 'PLAS': a signature start in ticks carried between the track's and
	 * the event's attribute forms. */
	static constexpr uint32 kPositionKey = 0x504C4153;

	/** Three sub-numerators and the signature flags. */
	struct Extra
	{
		int16 subNumerator[3] = {};
		int16 flags = 0;
		bool operator== (const Extra&) const = default;
	};

	/** 4/4 at bar 0. */
	MTimeSignatureEvent ();
	MTimeSignatureEvent (int64 bar, int16 numerator, int16 denominator);
	MTimeSignatureEvent (const MTimeSignatureEvent& other);

	tresult queryInterface (const TUID iid, void** object) override;
	uint32 addRef () override { return MEvent::addRef (); }
	uint32 release () override { return MEvent::release (); }

	/** An event is stored only by its track: both refuse. */
	bool store (FArchive& archive) override { return false; }
	bool load (FArchive& archive) override { return false; }
	/** "Bar", "Numerator", "Denominator", the extra fields that are not 0,
	 * and "Position" (then dropped) when the event carries 'PLAS'. */
	bool storeAttributes (FAttributes& attributes) override;
	/** "Bar" (missing: bar 0, and a "Position" kept as 'PLAS'); a missing
	 * key leaves its field. */
	bool loadAttributes (FAttributes& attributes) override;

	// ---- MEvent ----
	/** The bar, rounded half away from zero. */
	void setStart (double value) override;
	/** The bar setStart sets for a start: half away from zero, beyond the
	 * 64-bit range (or NaN) saturated. */
	static int64 barOfStart (double value);
	double getStart () const override { return (double)getBar (); }
	/** In the signature node's blocks (MListNode::keepStartsInBlocks) the
	 * bar is stored less the block's offset, a whole number of bars (the
	 * node's shifts move whole bars), in wrapping arithmetic: every bar
	 * comes back exactly. Only bars within 2^52 join blocks (their starts
	 * pass through doubles exactly). */
	bool keepsRelativeStart () const override;
	double getStoredStart () const override { return (double)bar; }
	void setStoredStart (double stored) override;
	/** A whole number of bars (every shift of the node) added as it is. */
	double moveStoredStart (double by) override
	{
		const double stored = (double)bar;
		if (by == (double)(int64)by && by > -4503599627370496. && by < 4503599627370496. &&
		    stored > -4503599627370496. && stored < 4503599627370496.)
		{
			bar += (int64)by;
			MPublishStamp::noteFieldWrite (MPublishStamp::kSignatures);
			return stored;
		}
		setStoredStart (stored + by);
		return stored;
	}
	void setLength (double) override {}
	double getLength () const override { return 0.; }
	int32 getOrderMode () const override { return kOrderByStart; }
	bool canMove () override;
	bool isZeroLength () const override { return true; }
	bool isGlobalTrackEvent () const override { return true; }
	bool isRootLeaf () const override { return true; }
	/** "signature" in any case, else the event's kinds. */
	bool isKind (const char8* kind) const override;

	// ---- ISignatureObject ----
	int16 getNumerator () override { return numerator; }
	int16 getDenominator () override { return denominator; }
	/** Written directly (edit objects write directly as well for now) and
	 * the signature track told; 0. */
	int32 setSignature (FUnknown* context, int16 numerator, int16 denominator, FUnknown* edit) override;

	// ---- plain fields ----
	int64 getBar () const { return int64 (uint64 (bar) + uint64 (int64 (startOffset ()))); }
	/** Sets the bar; 0 locks the event, leaving bar 0 unlocks it. */
	void setBar (int64 value);
	/** Store the values as given: no check, no lock rule, no notification. */
	void setNumeratorAndDenominator (int16 newNumerator, int16 newDenominator);
	void setExtraFields (const Extra& value) { extra = value; }
	const Extra& getExtraFields () const { return extra; }
	int16 numeratorValue () const { return numerator; }
	int16 denominatorValue () const { return denominator; }
	void lock (bool on) { setFlag (kPositionLocked, on); }

private:
	int64 bar = 0; ///< less the block's offset (getBar)
	int16 numerator = 4;
	int16 denominator = 4;
	Extra extra;
};

class MSignatureTrackNode;

/** The cursor of a signature node: editing accessors (modes 1 and 2)
 * republish when they end; only signature events go in; every insertion
 * and removal on the node is counted (structureChanged). */
class MSignatureTrackAccessor : public MCountingAccessor<MListAccessor, MSignatureTrackNode>
{
	DECLARE_ABSTRACT_CMCLASS (MSignatureTrackAccessor, MListAccessor)
public:
	MSignatureTrackAccessor (MSignatureTrackNode* node, uint32 mode);
	MSignatureTrackAccessor (const MSignatureTrackAccessor& other) : MCountingAccessor (other) {}
	~MSignatureTrackAccessor () override;

	bool insertSorted (MEvent* event) override;
};

/** The list node of a signature track: its editing accessors and delivered
 * changes republish the lists of the signature tracks that use it. Main
 * thread. */
class MSignatureTrackNode : public MPublishingNode<MSignatureTrackNode, MListNode, MSignatureTrackAccessor>
{
	DECLARE_CMCLASS (MSignatureTrackNode, MListNode)
public:
	/** Its signatures' bars count from blocks' offsets (MStartBlocks), so
	 * an inserted time moves the later blocks, not every signature. */
	MSignatureTrackNode () { keepStartsInBlocks (true); }
	MSignatureTrackNode (const MSignatureTrackNode& other) : MPublishingNode (other) { keepStartsInBlocks (true); }

	/** The i-th child when it is a signature event, else null. */
	MTimeSignatureEvent* signatureAt (int32 index) const;
	/** Every child that is a signature event, in order, walked link by link
	 * (an index each would walk the list once per signature). */
	void collectSignatures (std::vector<MTimeSignatureEvent*>& out) const;
	/** Calls visit (MTimeSignatureEvent*) for each of them, in order, in the
	 * same walk. */
	template <class Visit> void forEachSignature (Visit&& visit) const
	{
		// Known by their class name's address where it is the class's own
		// (none derives from it); only another address asks the class chain.
		for (CmIDLink* link = children.getFirst (); link; link = link->getNext ())
			if (link->getClassName () == MTimeSignatureEvent::kFClassName)
				visit (static_cast<MTimeSignatureEvent*> (link));
			else if (auto* signature = FCast<MTimeSignatureEvent> (link))
				visit (signature);
	}
	/** Publishes the lists of every signature track that uses the node
	 * (nothing while held). */
	void republish ();
	/** Publishes now what a batch of commands deferred. */
	void publishDeferred ();
	/** A child was written outside any accessor: marked changed, published
	 * and the change posted. */
	void eventWritten (MTimeSignatureEvent* event);

	static FUnknown* create () { return new MSignatureTrackNode; }
};

/** The signature track. Its events live in its MSignatureTrackNode; the
 * list is never left empty by construction with a signature or by the
 * loaders.
 *
 * Threads: the ISignatureTrack conversions (ticksToBar, barToTicks,
 * roundToBar and their 32-bit forms), getBarAt and hasPendingChanges read
 * the published list and a mirror of the node's change bits: any thread,
 * real-time safe. setSignatureAt and every other operation on the main
 * thread. */
class MSignatureTrackEvent : public MTrackEvent, public ISignatureTrack
{
	DECLARE_CMCLASS (MSignatureTrackEvent, MTrackEvent)
public:
	/** Empty (archive loading fills it). */
	MSignatureTrackEvent ();
	/** One event at bar 0 with the signature. */
	MSignatureTrackEvent (int16 numerator, int16 denominator);
	/** Shares the content node (MTrackEvent's copy). */
	MSignatureTrackEvent (const MSignatureTrackEvent& other);
	~MSignatureTrackEvent () override;

	tresult queryInterface (const TUID iid, void** object) override;
	uint32 addRef () override { return MTrackEvent::addRef (); }
	uint32 release () override { return MTrackEvent::release (); }

	/** Binary form (class version 2): int32 count; per event int32 tick
	 * (its signature start, summed in 32 bits), int16 numerator and
	 * denominator, from version 1 the sub-numerators and flags (int16 each);
	 * from version 2 the integer-keyed attributes. Nothing of MTrackEvent. */
	bool store (FArchive& archive) override;
	/** A count of 0 or less gives 4/4 at bar 0; bars follow from the stored
	 * ticks (truncated to whole bars). */
	bool load (FArchive& archive) override;
	/** "SignatureEvent" (each with 'PLAS', its signature start) and
	 * "Additional Attributes"; only the first event, without 'PLAS', under
	 * the preset writer's store option. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Events by "Bar", or by their "Position" when they have one but no
	 * "Bar"; the first read is locked even off bar 0 (kept as stored). */
	bool loadAttributes (FAttributes& attributes) override;
	void updateFrom (CmObject* sender, int32 message) override;

	// ---- MEvent ----
	/** The node's name, or the translated "Signature". */
	const char16* getNodeName () const override;
	/** The node's domain: bars over the root's tempo track and this track;
	 * the default domain without a root. */
	void attachToRoot (MRootLink* root) override;
	/** Only null or an MSignatureTrackNode. */
	bool setChildNode (MDataNode* node) override;
	bool isKind (const char8* kind) const override;

	// ---- ISignatureTrack ----
	/** ticksToBar narrowed; false also when the bar start, the signature
	 * start or the bar do not keep their sign in 32 bits, or the bar end is negative. */
	bool ticksToBar32 (SignatureBarInfo32& out, double ticks) override;
	double barToTicks32 (int32 bar, int32 beat, double tick) override { return barToTicks (bar, beat, tick); }
	void setSignatureAt32 (int32 ticks, int16 numerator, int16 denominator) override
	{
		setSignatureAt (ticks, numerator, denominator);
	}
	int32 roundToBar32 (int32 ticks, int32 mode, int32 threshold) override
	{
		return (int32)roundToBar (ticks, mode, threshold);
	}
	bool hasPendingChanges32 () override { return hasPendingChanges (); }
	bool ticksToBar (SignatureBarInfo& out, double ticks) override;
	bool signatureAt (double ticks, int16& numerator, int16& denominator) override;
	double barToTicks (int64 bar, int32 beat, double tick) override;
	/** The signature starts at the bar holding the position: the event there
	 * changes, or a new one is inserted. Nothing on a locked track. Main thread. */
	void setSignatureAt (int64 ticks, int16 numerator, int16 denominator) override;
	int64 roundToBar (int64 ticks, int32 mode, int32 threshold) override;
	/** A change of the list is not delivered yet (node change bits set). */
	bool hasPendingChanges () override;
	bool signatureSpan (double ticks, int16& numerator, int16& denominator, double& from, double& to) override;
	/** Moves with every published list. */
	uint32 getEditCount () override;

	/** MSignatureTrackEditMethods. */
	MEditMethods* getEditMethods () override;
	// ---- own operations ----
	/** The bar of ticksToBar; 0 when it fails. */
	int64 getBarAt (int64 ticks);
	/** ticksToBar that also hands out (without a reference) the event whose
	 * signature governs the position. Main thread. */
	bool ticksToBar (SignatureBarInfo& out, double ticks, MTimeSignatureEvent*& governing);
	/** Inserts the signature at bar 0 (ordered, unlocked accessor). */
	void addFirstSignature (int16 numerator, int16 denominator);
	/** Builds the list from the node and publishes it. Main thread. */
	void publish ();
	/** Whether the published table is the noted shift's result: built
	 * after it, nothing changed since (its stamp holds). Main thread. */
	bool holdsShift (const MRunShift& shift) const
	{
		return published == MPublishStamp::now () && publishedStructure == shift.structureAfter &&
		       publishedWrites == shift.writesAfter;
	}
	/** Publishes only when the events differ from the published list: a
	 * comparison, and none while the list's stamp (MPublishStamp) holds. */
	void publishIfStale ();

	MSignatureTrackNode* getSignatureNode () const;
	const MSignatureList* peekList () const { return list.peek (); }
	/** Lists replaced but not yet freed (tests). */
	int32 countRetiredLists () const { return list.countRetired (); }

private:
	/** On the thread of an open batch of commands, a deferred publication
	 * happens before the read. Any thread, real-time safe elsewhere. */
	void publishBeforeRead ();
	/** The list made from the last one and the node's noted shift
	 * (MRunShift) where it holds for this track: one kept from an earlier
	 * shift that led to it (MShiftedTables), else counted on from the last;
	 * the name of its content, 0 (nothing made) otherwise. */
	uint64 publishShifted (MSignatureList& next, MSignatureTrackNode& node);
	MSnapshotCell<MSignatureList> list;
	MPublishStamp published; ///< what the list was built from (main thread)
	// The node's structure count and the signatures' write count the list
	// was built at, for a list made from it (main thread).
	uint32 publishedStructure = 0;
	uint32 publishedWrites = 0;
	// The name of the list's content (MShiftedTables) and the lists of the
	// last shifts.
	uint64 publishedContent = 0;
	MShiftedTables<MSignatureList> shiftedTables;
	std::atomic<uint32> edits {newTrackEditCount ()};
};

/** The signature track's edit methods (one process-wide instance): time
 * inserted into or deleted from the project becomes whole bars added or
 * removed on the track (a signature after the edit moves by the bar lines
 * the time crosses; the first signature never moves); a bar operation
 * (BarOperation) inserts, deletes or replaces bars with their signatures.
 * Commands go into the caller's preparer. Main thread. */
class MSignatureTrackEditMethods : public MEditMethods
{
public:
	static MSignatureTrackEditMethods& instance ();

	bool insertTime (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans, bool checkOnly,
	                 bool keep, MAccessor* accessor) override;
	bool deleteTime (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep, MAccessor* accessor,
	                 double start, double length) override;
	bool insertBars (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans, bool checkOnly,
	                 bool keep, const BarOperation& bars) override;
	bool deleteBars (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep, double start,
	                 double length, const BarOperation& bars) override;
	/** Removes the signatures inside the range (bars, not rounded) without
	 * moving the others; the first signature stays. */
	bool deleteRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, MAccessor* accessor,
	                  bool moveLockRule, double start, double length) override;
	bool removesOverlaps () override { return false; }
	/** The signatures of the bars of the range (rounded to whole bars),
	 * from bar 0 of the copy: it opens with the signature that holds at
	 * the range's start (locked at bar 0); null for an empty range. */
	MTransferTrack* copyRange (MContext& context, int32 flags, int32 mode, double start, double length) override;
	/** The copied bars at the span's first bar: flag 1 inserts them (later
	 * signatures move on by the bars), else they overwrite whole bars so
	 * that the material after the span keeps its musical place (a filler
	 * bar takes up a leftover shorter than a bar); the old signature
	 * resumes after them. False for a locked track, flag 0x800 or no bars. */
	bool pasteTransfer (MCommandPreparer& preparer, MContext& context, MTransferTrack& transfer,
	                    const MTransferSpans& spans, int32 flags, int32 mode, int32* pasted = nullptr) override;
};

class MRoot;

/** Runs one bar operation of the root as one history step: kInsert puts
 * count bars of the signature before startBar (model numbering), kDelete
 * takes count bars out, kReplace gives them the signature (the time after
 * them moves by the difference), kReinterpret gives them the signature
 * while the tempo track keeps them at their length in seconds. Insert,
 * delete and replace run as time actions over every track (the free tempo,
 * signature and marker tracks too), so material keeps its place in the
 * bars; when a track refuses, nothing changes. Titles "Insert Bars",
 * "Delete Bars", "Replace Bars", "Reinterpret Bars". False for another
 * operation, a count below 1, a start below 0, a root without its tempo or
 * signature track, a locked signature track, or a refusal. Main thread. */
bool performBarOperation (MRoot& root, int32 startBar, int32 count, int32 operation, int16 numerator,
                          int16 denominator);
/** The signature side of reinterpreting bars a up to b as n/d: the first
 * bar takes the signature, changes inside go, the signature that held at
 * bar b resumes there; the tempo track keeps the bars at their length in
 * seconds. Commands into the preparer. */
void reinterpretBars (MRoot& root, MCommandPreparer& preparer, int32 a, int32 b, int16 numerator, int16 denominator);
/** The events of every container that counts in ticks (the tracks of the
 * list and the free marker track) re-timed for bars from tick p to tick q
 * that grow by delta ticks: inside the bars they keep their place within
 * them, after them they move by delta, so they keep their seconds while
 * the tempo keeps the bars'. Locked tracks and events that cannot move stay. */
void retimeMusicalEvents (MRoot& root, MCommandPreparer& preparer, double p, double q, double delta);

/** A walker over signature events: the current one and on, the current one,
 * back to the first. Anything that is no signature event answers null. */
class MSignatureAccumulator
{
public:
	virtual ~MSignatureAccumulator () = default;
	virtual MTimeSignatureEvent* next () = 0;
	virtual MTimeSignatureEvent* peek () = 0;
	virtual void restart () = 0;
};

/** Walks the list of a track through an accessor (borrowed). */
class MAccSignatureAccumulator : public MSignatureAccumulator
{
public:
	explicit MAccSignatureAccumulator (MAccessor& accessor) : accessor (accessor) {}
	MTimeSignatureEvent* next () override;
	MTimeSignatureEvent* peek () override;
	void restart () override { accessor.first (); }

private:
	MAccessor& accessor;
};

/** Walks a container's iterator (borrowed): events not (yet) in a track. */
class MIterSignatureAccumulator : public MSignatureAccumulator
{
public:
	explicit MIterSignatureAccumulator (CmIterator& iterator) : iterator (iterator) {}
	MTimeSignatureEvent* next () override;
	MTimeSignatureEvent* peek () override;
	void restart () override;

private:
	CmIterator& iterator;
};

/** The musical length of bars from up to (not including) to, in whole notes;
 * false when to - from <= 0 or the events do not reach. */
bool measureBars (MSignatureAccumulator& events, int64 fromBar, int64 toBar, CmRational& length);

/** Whole bars and a note value of a tick count under a signature. The record
 * holds a starting bar (read) and the bar, numerator and denominator (written). */
struct BarsAndNoteValue
{
	int32 startBar = 0;
	int32 bar = 0;
	int32 numerator = 0;
	int32 denominator = 0;
};
/** count / note value of the ticks left after whole bars; true when count is not 0. */
bool barsAndNoteValue (BarsAndNoteValue& result, const SignatureBarInfo& signature, int32 ticks, int32& count,
                       int32& noteValue);

class MMacroCommand;
/** Removes every event whose bar equals that of the last event kept (an
 * unlocked walk): with a macro through an MRemoveCommand executed at once and
 * appended to it, else directly. True when one was removed. */
bool removeDuplicateBars (MSignatureTrackEvent* track, MMacroCommand* macro = nullptr);
