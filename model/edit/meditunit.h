// MEditUnit: the part of an editor that knows in which edit contexts it
// edits. It holds the contexts with the current one first, finds the
// context of an event, walks every event of its contexts once and collects
// the events of a selection with their contexts. On that base it carries
// the selection edits every editor offers (colour, mute, delete from a time
// on, invert). A view that edits events (time views, the track view list)
// is an edit unit as a second base beside its view base; callers always go
// through the unit's virtual operations, since views override some.
//
// The unit never edits events itself: every change is gathered in one
// MCommandPreparer on the root of the current context and committed as one
// undoable step under a translated title.
//
// Main thread only; the unit takes no lock of its own (event iterators are
// read accessors, which hold the model lock shared while they live).
#pragma once

#include "core/ftypes.h"

#include <utility>
#include <vector>

class CmContainer;
class FUnknown;
class GAction;
class GSelection;
class MAccessor;
class MEditCandidateList;
class MEditContext;
class MEditMethods;
class MEvent;
class MEventContextFilter;
class MMacroCommand;
class MRoot;
class MTransferMatrix;
class TTime;
class UView;

class MEditUnit
{
public:
	/** findContext options. */
	enum FindOptions : int32
	{
		kSkipProxies = 0x1, ///< contexts of folder data, folder and lane tracks are passed over
	};

	/** Flags of buildEditCommand. */
	enum TransferFlags : int32
	{
		kTransferInsert = 0x01,          ///< later material moves behind the inserted length
		kTransferAlignSnap = 0x02,       ///< snap points land on the time
		kTransferKeepPriorities = 0x04,  ///< the events keep their priorities
		kTransferSelect = 0x10,          ///< the inserted events become the selection
		kTransferRowsFromTop = 0x20,     ///< the block of rows starts at the target row
		kTransferByName = 0x200,         ///< a view with track rows finds them by the tracks' names
	};

	/** Called for every event of a walk; false stops the whole walk. */
	using EventVisitor = bool (*) (MEvent* event, MEditContext* context, void* userData);

	/** With an optional first context (a reference of its own). */
	explicit MEditUnit (MEditContext* first = nullptr);
	/** Every element of the container that is an edit context, in order. */
	explicit MEditUnit (const CmContainer& contexts);
	/** The same contexts (references of its own) and current-context-only switch. */
	MEditUnit (const MEditUnit& other);
	MEditUnit& operator= (const MEditUnit&) = delete;
	/** Releases every context. */
	virtual ~MEditUnit ();

	// ---- the operations views override ----
	/** Appends at the end (a reference); false for null or a context held already. */
	virtual bool appendContext (MEditContext* context);
	/** The current context with a second present makes the second current
	 * first; then the context goes (its reference released). False when it
	 * was not held. */
	virtual bool removeContext (MEditContext* context);
	/** False when not held; true at once when current. Otherwise the list is
	 * rotated until the context stands first, the others keeping their
	 * cyclic order and every reference staying where it is; when the view's
	 * window is the front-most of its kind, the old current context hears
	 * that it is no longer active and the new one that it is. */
	virtual bool activateContext (MEditContext* context);
	/** For no event the current context; else the first context whose
	 * event-list node holds the event. With kSkipProxies, contexts of proxy
	 * containers are passed over. Null when none. Overrides answer by the
	 * node that holds the event, so that one answer serves all its events
	 * (collectEventsInRange asks once a node). */
	virtual MEditContext* findContext (MEvent* event, int32 options = 0) const;
	/** A new iterator over the events of the context (the current one by
	 * default) in the accessor mode of the flags (0 read), handed to
	 * prepareEventIterator first; null without context, node or iterator.
	 * The caller releases it. */
	virtual MAccessor* newEventIterator (int32 flags = 0, MEditContext* context = nullptr);
	/** A hook every new event iterator passes; nothing in the base. */
	virtual void prepareEventIterator (MAccessor* iterator, MEditContext* context) {}
	/** The edit methods of the event's context (of the current context for
	 * no event); null without a context. */
	virtual MEditMethods* getEditMethods (MEvent* event = nullptr) const;
	/** The "Open" command: not handled here (-1). */
	virtual int32 openEvents (GAction* action, bool query) { return -1; }
	/** The view that owns the unit. */
	virtual UView* getView () const = 0;
	/** Walks the contexts in list order (a context whose event-list node was
	 * walked already is passed over, so two contexts on one list are walked
	 * once, with the first), calling the visitor for each event of each.
	 * False when the visitor stopped the walk. */
	virtual bool forEachEvent (EventVisitor visitor, void* userData);
	/** A named object of the unit: none here, nor in any view of ours. */
	virtual FUnknown* getUnitObject (const char8* name) { return nullptr; }
	/** The row of the context's track event, 0 without a track event. */
	virtual int32 getContextRow (MEditContext* context) const;
	/** The current context always; the others unless the current-context-only switch is on. */
	virtual bool containsContext (MEditContext* context) const;
	/** The edit methods copy the sources for the root of the current
	 * context (mode as MEditMethods::copyChildren), appending to copies;
	 * false without a current context or edit methods. */
	virtual bool copyEvents (MEditMethods* methods, const CmContainer& sources, CmContainer& copies, int32 copyMode);

	// ---- what the edits ask of the owning view ----
	/** The contexts a transfer may land in, in order: the unit's own
	 * contexts here; a view that edits more containers than it holds
	 * contexts (the track list) answers those. */
	virtual int32 countTargetContexts () const { return countContexts (); }
	virtual MEditContext* getTargetContextAt (int32 index) const { return getContextAt (index); }

	// ---- transfer: insertion, paste and copy ----
	/** Gathers into the macro the commands that insert the matrix into the
	 * unit's contexts at the global time (seconds); nothing is submitted.
	 * Row is the target row (-1 keeps the events' own), flags are
	 * TransferFlags, copyMode as copyEvents. outTime (when given) receives
	 * the global time of the last placement. False when the whole matrix
	 * could not be inserted (what the macro gathered is then the caller's
	 * to discard): no current context, a media object no context takes or
	 * no event could be made of, media the pool refuses, copies that fail,
	 * or kTransferSelect without a selection. Locked and unmatched tracks
	 * are passed over. */
	virtual bool buildEditCommand (MTransferMatrix& matrix, MMacroCommand* macro, int32 row, int32 flags,
	                               int32 copyMode, double time, double* outTime = nullptr,
	                               MEditContext* contextHint = nullptr);
	/** Inserts what the clipboard holds (transfer matrices and objects a
	 * context takes) as one undo step "Paste" of the action (without an
	 * action, as a step of its own): with atOrigin each matrix at its own
	 * start, else at the start of a range selection or at the time. The
	 * target row is the first selected row of a range selection when not
	 * at origin, else row (-1: the events' own). Insert moves later
	 * material behind; extraFlags (TransferFlags) go to every insertion.
	 * Every insertion goes through the virtual buildEditCommand, so a view
	 * with its own placement (the track list's rows) pastes through here
	 * too. The inserted events become the event selection (emptied first);
	 * a range selection instead covers the pasted length, in the same step.
	 * 1 done; -1 when nothing applies or an insertion failed (nothing is
	 * submitted then). Query: 1 when the clipboard holds something the unit
	 * can paste, else -1. */
	int32 paste (GSelection* selection, GAction* action, bool insert, bool query, bool atOrigin, double time,
	             MEditContext* contextHint = nullptr, int32 row = -1, int32 extraFlags = 0);
	/** A new matrix of the selection's events (the caller's reference), one
	 * transfer track per context in the order met: within a range selection
	 * trimmed to it, else over the events' own span. With skipLocked,
	 * position-locked events stay out, else those that cannot be sized.
	 * Null when nothing was taken. */
	MTransferMatrix* createTransferMatrix (GSelection* selection, bool skipLocked = false, int32 copyMode = 0);

	/** The view's selection (an event selection, kind 1, or a range
	 * selection, kind 2), made on first use by the view; null here. */
	virtual GSelection* getSelection () { return nullptr; }
	/** Around a change of selected flags (the view redraws what changes). */
	virtual void beginSelectionChange (GSelection* selection) {}
	virtual void endSelectionChange (GSelection* selection) {}
	/** The length of one grid step at the global time, in seconds; false
	 * without a grid (the info line then steps by one unit). */
	virtual bool getGridStep (double time, double& step) { return false; }

	// ---- contexts ----
	MEditContext* getContext () const { return contexts.empty () ? nullptr : contexts.front (); }
	/** The project root of the current context, or null. */
	MRoot* getContextRoot () const;
	/** The second context; null with fewer than two. */
	MEditContext* nextContext () const { return contexts.size () < 2 ? nullptr : contexts[1]; }
	/** The last context; null with fewer than two. */
	MEditContext* previousContext () const { return contexts.size () < 2 ? nullptr : contexts.back (); }
	/** In front of before; in front of the current context means at the end
	 * (the new one becomes the previous context). False for null, a context
	 * held already, or a before that is not held. */
	bool insertContextBefore (MEditContext* context, MEditContext* before);
	int32 countContexts () const { return (int32)contexts.size (); }
	MEditContext* getContextAt (int32 index) const;
	bool holdsContext (const MEditContext* context) const;
	bool isCurrentContextOnly () const { return currentContextOnly; }
	void setCurrentContextOnly (bool on) { currentContextOnly = on; }
	/** Fills the time (in its own domain) with the start of the context's
	 * content: the container's global start in the parent context when the
	 * container has an offset, else the context's origin. */
	void getContextStartTime (MEditContext* context, TTime& time) const;

	// ---- collecting ----
	/** The (event, context) pairs of the selection's elements that are
	 * events, pass the filter (when given) and have a context
	 * (findContext with kSkipProxies). True when the list holds any. */
	bool collectEventsInRange (MEditCandidateList& candidates, GSelection* selection,
	                           const MEventContextFilter* filter = nullptr);
	/** forEachEvent with any callable bool (MEvent*, MEditContext*). */
	template <class F> bool forEach (F&& visit)
	{
		return forEachEvent ([] (MEvent* e, MEditContext* c, void* data) { return (*static_cast<F*> (data)) (e, c); },
		                     &visit);
	}

	// ---- the selection edits ----
	/** Every selected event gets the action's "ColorIndex" (0 when
	 * missing) as one step "Colorize Events". 1. */
	int32 colorizeSelection (GAction* action);
	/** Every event of the current context that may move and starts at the
	 * global time or later goes, as one step "Delete". 1. */
	int32 deleteEventsFrom (double time);
	/** Mode 0 mutes, 1 unmutes, 2 toggles the selected events that may
	 * change attributes and whose track is not locked, as one step ("Mute
	 * Events", "Unmute Events" or "Mute / Unmute Events" by what they
	 * were). -1 without an event selection; queried, 1 when one event
	 * would change, else 0. Otherwise 1. */
	int32 muteSelection (GAction* action, int32 mode, bool query);
	/** Through the unit's walk, selected events of every context that takes
	 * part become unselected, unselected editable ones selected; no undo
	 * step. -1 without an event selection; else 1. */
	int32 invertSelection (bool query);
	/** "Copy To Tracks": nothing in the base; 1. */
	int32 copyToTracks (GSelection* selection, GAction* action, bool query) { return 1; }

	/** The event selection of the unit's view, or null (no view, no
	 * selection, or another kind). */
	GSelection* findEventSelection ();

private:
	std::vector<MEditContext*> contexts; ///< one reference each; the first is current
	bool currentContextOnly = false;

	/** The context's iterator and what it was made for. */
	static void tellActive (MEditContext* context, bool active);
	bool isFront () const;
};
