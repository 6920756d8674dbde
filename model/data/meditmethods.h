// The container-specific edit operations: one process-wide object per
// container class, answered by MEvent::getEditMethods. This cut holds the
// operations the event tree, the edit contexts, the command preparer and the
// post-commands call (the domain of a child event, the copying of children,
// acceptance, the length an edit moves by, deleting a range) and the three
// edit settings; the other edit operations of the editors join it later.
#pragma once

#include "core/ftypes.h"

class CmContainer;
class FUnknown;
class MCommandPreparer;
class MAccessor;
class MContext;
class MEvent;
class MRootLink;
class TTimeDomain;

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
	 * added); null for anything else. */
	virtual FUnknown* makeInsertable (MContext& context, FUnknown* object, double time);
	/** A new event for the container; null in the base. */
	virtual MEvent* createEvent (MContext& context) { return nullptr; }
	/** The length by which shuffle editing moves the events behind one: its
	 * length in the context's domain. */
	virtual double getEditLength (MContext& context, MEvent* event, CmContainer* events);
	/** Prepares the removal of what lies in [start, start + length) (global
	 * seconds, edges within 1e-5 counting as equal) without moving later
	 * events: events inside go, events across an edge are replaced by their
	 * pieces outside the range. Check only answers whether anything would be
	 * touched. With the move-lock rule only move-locked events are passed
	 * over, else every event that cannot move. */
	virtual bool deleteRange (MCommandPreparer& preparer, MContext& context, bool checkOnly, MAccessor* accessor,
	                          bool moveLockRule, double start, double length);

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
