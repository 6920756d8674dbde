// The container-specific edit operations: one process-wide object per
// container class, answered by MEvent::getEditMethods. What an edit does to
// the children of a container depends on its kind (an audio track cuts audio
// events, a folder hands the edit to its members); every operation that
// changes the model only prepares commands through an MCommandPreparer.
#pragma once

#include "core/ftypes.h"

class CmContainer;
class CmObject;
class MDataNode;
class FUnknown;
class MCommand;
class MCommandPreparer;
class MAccessor;
class GAction;
class MContext;
class MEditUnit;
class MEvent;
class MRootLink;
class MMacroCommand;
class MSplitCommand;
class MTransferTrack;
class TTimeDomain;

/** The three spans of an edit range: ticks, seconds and bars (start and
 * length each). Insert time and paste read them; the transfer matrix keeps
 * one set for its copied range. */
struct MTransferSpans
{
	double tickStart = 0., tickLength = 0.;
	double secondStart = 0., secondLength = 0.;
	double barStart = 0., barLength = 0.;

	/** Fills the spans from the global seconds [start, start + length]
	 * through the context's musical conversions (ticks, then bars). */
	static MTransferSpans fromSeconds (MContext& context, double start, double length);
};

/** A bar operation that a time action carries to every track: bars from
 * startBar (model numbering, from 0) up to endBar, the signature chosen
 * and the kind. Only the signature track reads it; every other track takes
 * the action's time as it would any inserted or deleted time. */
struct BarOperation
{
	enum Kind : int32
	{
		kInsert = 0,
		kDelete = 1,
		kReplace = 2,
		kReinterpret = 3,
	};
	int32 startBar = 0;
	int32 endBar = 0;
	int32 numerator = 4;
	int32 denominator = 4;
	int32 operation = kInsert;
};

/** No fields; instances are static singletons. Main thread. */
class MEditMethods
{
public:
	virtual ~MEditMethods () = default;

	/** The domain in which the event's own times and lengths count: its
	 * child node's domain when it has one, else the context's. */
	virtual const TTimeDomain& getEventDomain (MContext& context, MEvent* event);

	/** Appends a copy of every event of source, in order, to target: mode 1
	 * shared copies (createCopy kind 2), mode 2 shared copies of events whose
	 * content occurs twice or more and full copies of the others, any other
	 * mode full copies. A copy with a child node is attached to root unless
	 * that node belongs to it already. With mark, each copy records its
	 * source under the key 'CSrc' (borrowed, neither stored nor copied).
	 * When a copy fails the target is emptied (its copies released) and the
	 * answer is false. Target holds each copy with its creation reference. */
	virtual bool copyChildren (MRootLink* root, const CmContainer& source, CmContainer& target, int32 mode, bool mark);

	/** Whether the container takes the foreign object; false in the base. */
	virtual bool canAccept (FUnknown* object, MContext& context) { return false; }
	/** An event moved to start at the global time (returned, no reference
	 * added); null for anything else. Edit methods that make an event for
	 * another object (a dropped clip) return it with one reference for the
	 * caller, who tells the two apart by identity. */
	virtual FUnknown* makeInsertable (MContext& context, FUnknown* object, double time);
	/** A new event for the container; null in the base. */
	virtual MEvent* createEvent (MContext& context) { return nullptr; }
	/** The length by which shuffle editing moves the events behind one: its
	 * length in the context's domain. Events: those moved with it (may be
	 * null), which audio tracks read for crossfades. */
	virtual double getEditLength (MContext& context, MEvent* event, CmContainer* events);
	/** Prepares the removal of what lies in [start, start + length) (global
	 * seconds, edges within 1e-5 counting as equal) without moving later
	 * events: events inside go, events across an edge are replaced by their
	 * pieces outside the range. Check only answers whether anything would be
	 * touched. With the move-lock rule only move-locked events are passed
	 * over, else every event that cannot move. */
	virtual bool deleteRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, MAccessor* accessor,
	                          bool moveLockRule, double start, double length);

	/** True without change in the base (the marker track numbers markers). */
	virtual bool adoptEvent (MContext& context, MEvent* event) { return true; }
	/** A command of the time views that their own handling did not take,
	 * with the view's edit unit: 0 not handled (the base; the caller passes
	 * it on), a positive answer enabled or done, -1 refused. */
	virtual int32 interpretCommand (MEditUnit& unit, GAction& action, bool checkOnly) { return 0; }
	/** The preparer's removal (neither member only nor forced). */
	virtual bool removeEvent (MCommandPreparer& preparer, MContext& context, MEvent* event);
	/** A mute command for the event; false for an edit-locked event (0x4000). */
	virtual bool setMuted (MCommandPreparer& preparer, MContext& context, MEvent* event, bool mute);
	virtual bool replaceMedia (MCommandPreparer& preparer, MEvent* event, FUnknown* media) { return false; }
	virtual bool moveOrSizeInDomain (MEvent* event, MContext& context, MMacroCommand* macro, bool startEdit, double time)
	{
		return false;
	}
	/** Flags: 1 end edit (else start), 2 size (else move), 4 in the event's
	 * domain (moveOrSizeInDomain), 8 with 2: the event may adjust the time
	 * first. False when the edge stands at the time already. */
	virtual bool moveOrSizeEvent (int32 flags, MEvent* event, MContext& context, MCommandPreparer& preparer, double time);
	/** Prepares inserting the seconds span of spans before every event from
	 * its start on: events across the start are cut there and their right
	 * piece moved behind the gap, later events moved. Keep moves every event
	 * by the local length of the gap; without it a musical container moves
	 * by the tick span. Check only answers at the first event that would be
	 * touched whether it can be. An edit-locked event across the start or a
	 * move-locked one behind it stops the edit with false. */
	virtual bool insertTime (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans, bool checkOnly,
	                         bool keep, MAccessor* accessor);
	/** insertTime as a bar operation carries it (the signature track turns
	 * it into bars); the base inserts the time. */
	virtual bool insertBars (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans, bool checkOnly,
	                         bool keep, const BarOperation& bars)
	{
		return insertTime (preparer, context, spans, checkOnly, keep, nullptr);
	}
	/** deleteTime as a bar operation carries it; the base deletes the time. */
	virtual bool deleteBars (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep, double start,
	                         double length, const BarOperation& bars)
	{
		return deleteTime (preparer, context, checkOnly, keep, nullptr, start, length);
	}
	/** Prepares removing [start, start + length) and closing the gap: later
	 * events move back by it, events inside go, events across an edge keep
	 * their pieces outside. Events that cannot move are left alone; one
	 * locked in position from the start on refuses the edit (false). */
	virtual bool deleteTime (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep,
	                         MAccessor* accessor, double start, double length);
	/** Sizes the events reaching into the range to it (locked ones, 0x40,
	 * stay as they are). */
	virtual bool cropToRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, MAccessor* accessor,
	                          double start, double length);
	/** Sizes the event's start (or end) to the time, held to its edit limits;
	 * nothing when the time lies within 0.0001 s of an edge or outside. */
	virtual bool trimToTime (MCommandPreparer& preparer, bool startEdit, MEvent* event, MContext& context,
	                         bool checkOnly, double time);
	/** Cuts the events across start and across start + length (length 0
	 * cuts at one point); members of the groups of cut events that lie in
	 * the container are cut at start too. With selected only, unselected
	 * events are cut only where a track above forces it. */
	virtual bool splitRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool selectedOnly,
	                         MAccessor* accessor, double start, double length);
	/** Merges the listed events in order into one that replaces them all;
	 * false (nothing prepared) unless at least one merge succeeded. */
	virtual bool glueEvents (MCommandPreparer& preparer, CmContainer& events, MContext& context, bool clearVertical);
	/** The command that transposes the event (the caller's reference), or null
	 * when the container has none (audio: a pitch command). */
	virtual MCommand* setPitch (MEvent* event, MDataNode* node, int32 semitones) { return nullptr; }
	virtual bool setRootKey (MCommandPreparer& preparer, MEvent* event, int32 key) { return false; }
	virtual void assignClip (MEvent* trackEvent, FUnknown* clip) {}
	/** Not edit-locked (0x4000) and no global-track event. */
	virtual bool isEditable (MEvent* event);
	virtual bool isEditableContainer () { return true; }
	virtual void notifyActiveContext (MContext* context) {}
	virtual void prepareTransferTrack (CmObject* transferTrack) {}
	/** A set-node command giving the event a copy of its content of its own;
	 * false without content. */
	virtual bool makeNodeUnique (MCommandPreparer& preparer, MContext& context, MEvent* event);
	virtual bool canMakeNodeUnique (MEvent* event);
	virtual bool handlesMedia (MEvent* event) { return false; }
	/** The "Delete Overlaps" setting. */
	virtual bool removesOverlaps () { return removesOverlapsSetting (); }
	virtual bool refusesEventEdit (int32 flag) { return false; }
	virtual bool forcesSplit (MEvent* track, MEvent* event, MContext& context) { return false; }

	/** Copies of the container's events in [start, start + length) into a
	 * new transfer track (the caller's reference), or null when none
	 * qualifies or a copy fails. Flags: 1 move-locked events stay out (else
	 * events that cannot be sized), 2 only events wholly inside and uncut,
	 * 4 cut by splitting (else by trimming), 8 no source copy, 16 copies
	 * record their source. Copies start relative to the range's start. */
	virtual MTransferTrack* copyRange (MContext& context, int32 flags, int32 mode, double start, double length);
	/** Prepares inserting copies of the transfer track's events that start
	 * within the span, moved to its start (seconds span's start): lowest
	 * priority onto the list's next free one, shortened to the span's end.
	 * Flags: 1 insert time first, 0x10 select, 0x80 no overlap removal.
	 * Pasted: how many copies were prepared. False for a locked track or
	 * when copies could not be made or placed (another domain). */
	virtual bool pasteTransfer (MCommandPreparer& preparer, MContext& context, MTransferTrack& transfer,
	                            const MTransferSpans& spans, int32 flags, int32 mode, int32* pasted = nullptr);

	// ---- helpers ----
	/** A new event the container's edit methods make for a foreign object
	 * (a dropped clip) at the global time, in the context of the
	 * container's content: the caller's reference. Null when they refuse
	 * the object or answer it itself. */
	static MEvent* newEventForObject (MEvent& container, MContext& context, FUnknown* object, double time);
	/** The context's container is a track. */
	static bool isTrackContext (MContext& context);
	/** The context's track or a track above it forces splits of the event. */
	static bool anyForcesSplit (MEvent* event, MContext& context);
	/** A part whose shared content counts in a domain type other than that
	 * of the context's track. */
	static bool isSharedPartOfOtherDomain (MEvent* event, MContext& context);
	/** Whether an event of the context across an edge of [start, end]
	 * (global seconds), with that edge inside one of its crossfades, was
	 * left out of the prepared edit: an audio event cut inside a crossfade
	 * drops the piece there, so the cut an edit of the range needs cannot be
	 * made and the event stays whole. With selectedOnly only the selected
	 * events count (an edit of the selected ones passes the others by). */
	static bool keptWholeInCrossfade (MCommandPreparer& preparer, MContext& context, double start, double end,
	                                  bool selectedOnly = false);
	/** Whether time inserted at time (global seconds) is refused by a lock:
	 * an event across the time locked (it may not be cut) or one at or
	 * after it whose position is locked (it may not move). */
	static bool insertTimeHeldByLock (MContext& context, double time);
	/** The same for time deleted from start (global seconds) on: an event
	 * at or after the start whose position is locked (it would move, lose
	 * its head or go), which deleteTime refuses on. */
	static bool deleteTimeHeldByLock (MContext& context, double start);
	/** What the two above ask of the context's container (its edit
	 * methods answer): an editable event of the context whose position is
	 * locked starts at or after the time, or, with cutsAcross, one across
	 * the time is locked against cuts. A folder asks every track inside. */
	virtual bool timeHeldByLock (MContext& context, double time, bool cutsAcross);
	/** Whether a cut of the event at the time (global seconds) falls inside
	 * one of its crossfades with a partner. */
	static bool cutInsideCrossfade (MContext& context, MEvent* event, double time);

	// ---- the edit settings (bound by the editors' preferences; false while unbound) ----
	static void bindDeleteOverlaps (const bool* value);
	static void bindPartNameToTrack (const bool* value);
	static void bindAutomationFollowsEvents (bool* value);
	static bool removesOverlapsSetting ();
	static bool partNameToTrack ();
	static bool automationFollowsEvents ();
	static void setAutomationFollowsEvents (bool on);

	/** The plain instance (every container without edit methods of its own). */
	static MEditMethods& standard ();

	/** 'CSrc': the key of the source a marked copy records. */
	static constexpr uint32 kCopySourceKey = 0x63725343;
};
