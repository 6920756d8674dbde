// The range selection of a time view: a span of time together with a set of
// rows of the view. Its state is its container count: 0 empty, 1 a point
// (start equals end), 2 a span. Its times are kept relative to the start of
// the view's time scale; callers always see project times. It says what its
// translucent shading covers while its flag 0x4 is set (the editors paint
// it: editors/timeviews/prangeselectionpainter.h), tells its listeners of
// every change at once and gives one "Idle" step per batch of changes (the
// view's settle hook, the cycle follow). A view's range is parked in the
// view's attributes while the view is closed (PStoredRangeSelection), never
// in project files. PRangeSelectionMoveCommand carries a range through undo
// and redo of an event move.
//
// The view it lies in answers IRangeSelectionView, so the selection knows no
// editor class. Main thread only.
#pragma once

#include "core/bitset.h"
#include "framework/edit/gselection.h"
#include "model/commands/mcommand.h"
#include "model/data/irangeselectionview.h"
#include "objects/cmarray.h"
#include "transport/time/ttime.h"

#include <atomic>
#include <utility>
#include <vector>

class MRoot;
class PStoredRangeSelection;
class UScale;
class URect;
class UView;

class PRangeSelection : public GSelection
{
public:
	DECLARE_CMCLASS (PRangeSelection, GSelection)

	enum RangeFlags : int32
	{
		kClosed = 0x2,           ///< the viewer has been closed
		kShading = 0x4,          ///< the selection may paint itself
		kAllTracks = 0x8,        ///< the rows cover every row of the layout
		kEndMoves = 0x10,        ///< the end is the edge that moves
		kAnchorTop = 0x40,       ///< the last row drag was anchored at the top row
		kListenersQuiet = 0x80,  ///< listener reports suppressed
		kActive = 0x100,         ///< in use by its view; may cover events
		kCacheValid = 0x200,     ///< the covered-event list is valid
		kIdlePending = 0x400,    ///< an "Idle" step is due
		kSkipSettleHook = 0x800, ///< the next "Idle" step skips the view's hook
	};
	enum State : int32
	{
		kEmpty = 0,
		kPoint = 1,
		kSpan = 2,
	};

	/** No viewer, no row layout. */
	PRangeSelection ();
	/** In a view (not counted; a view that answers IRangeSelectionView
	 * places it) with its vertical scale as row layout (borrowed, may be
	 * null). A range the view parked ("StoredSelection") comes back, without
	 * notification; the selection starts inactive. */
	explicit PRangeSelection (CmObject* viewer, UScale* rowLayout = nullptr);
	/** A span in seconds, in no view. */
	PRangeSelection (double startSeconds, double endSeconds);
	/** Viewer, state, flags, times, rows and row layout; no listeners, no
	 * cache, no pending idle step. */
	PRangeSelection (const PRangeSelection& other);
	~PRangeSelection () override;

	//--- CmObject, GSelection
	/** "Idle": the settle hook and the cycle follow; 1. */
	int32 handleMessage (FMessage* message) override;
	int32 getKind () const override { return kTimeRange; }
	/** The number of covered events (0 while inactive). */
	int32 size () const override;
	bool add (CmObject* element) override { return false; }
	bool remove (CmObject* element) override { return false; }
	bool removeCurrent (CmIterator& iterator) override { return false; }
	bool contains (CmObject* element) const override { return false; }
	/** State 0 and no rows (the times keep their values); reported. */
	void removeAll () override;
	/** The covered events; the caller deletes the iterator. */
	CmIterator* newIterator () const override;
	/** The view closes: the range is parked in its attributes. */
	void viewerClosing ();
	/** The covered-event cache is dropped. */
	void invalidateCache () const;

	//--- Times (project times in and out)
	int32 getState () const { return countField; }
	void setActive (bool on);
	bool isActive () const { return (flags & kActive) != 0; }
	void getStart (TTime& out) const { toGlobalTime (start, out); }
	void getEnd (TTime& out) const { toGlobalTime (end, out); }
	void getRange (TTime& outStart, TTime& outEnd) const
	{
		getStart (outStart);
		getEnd (outEnd);
	}
	const TTimeDomain& getStartDomain () const { return start.getDomain (); }
	/** A stored time as a project time (unchanged without a time scale). */
	void toGlobalTime (const TTime& stored, TTime& out) const;
	/** A project time as a stored one (in the stored time's domain). */
	void toLocalTime (const TTime& time, TTime& stored) const;
	void pixelToLocalTime (int32 x, TTime& stored) const;
	void timeToPixel (const TTime& stored, int32& x) const;
	int32 getLeftPixel () const;
	int32 getRightPixel () const;
	/** From the earlier to the later time, the start held at 0 (and the end
	 * at the start); reported. */
	bool select (const TTime& a, const TTime& b);
	/** Widens the range to hold a..b (select when empty); reported. */
	bool extend (const TTime& a, const TTime& b);
	/** One edge; neither leaves the end before the start. */
	bool setStart (const TTime& time);
	bool setEnd (const TTime& time);
	bool selectPixels (int32 x1, int32 x2);
	/** Times and rows of the other (not its all-tracks bit); reported. */
	bool assign (const PRangeSelection& other);
	void setFlag (int32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
	bool hasFlag (int32 flag) const { return (flags & flag) != 0; }
	bool isShading () const { return (flags & kShading) != 0; }

	//--- Rows
	UScale* getRowLayout () const { return rowLayout; }
	bool hasRowLayout () const { return rowLayout != nullptr; }
	bool isTrackSelected (int32 row) const;
	bool isTrackSelectedAt (int32 y) const;
	void setAllTracks (bool on) { setFlag (kAllTracks, on); }
	/** Bit 0x8 or the live edition's global editing. */
	bool isAllTracks () const;
	int32 getFirstTrack () const;
	int32 getLastTrack () const;
	int32 countTracks () const;
	bool setTracks (int32 first, int32 last);
	bool setFirstTrack (int32 first);
	bool setLastTrack (int32 last);
	/** Without notification. */
	void addTrack (int32 row);
	void removeTrack (int32 row);
	/** The row's bit alone (no layout bound, no notification). */
	void selectRow (int32 row, bool on);
	bool isRowSelected (int32 row) const;
	void clearRows () { rows.clearAll (); }
	const BitSet& getRows () const { return rows; }
	bool areTracksContiguous () const;
	/** Moves every selected row by delta. Bounded: false (nothing changes)
	 * when a selected row would leave the layout; unbounded: the set grows. */
	bool shiftTracks (int32 delta, bool bounded);
	/** The top of the first selected row (0 without layout or with all
	 * tracks) and the top of the row after the last (the view's height). */
	int32 getTopPixel () const;
	int32 getBottomPixel () const;
	void getVerticalBounds (int32& top, int32& bottom) const
	{
		top = getTopPixel ();
		bottom = getBottomPixel ();
	}
	/** The row of a y (0 without a row layout). */
	int32 rowAt (int32 y) const;
	int32 countLayoutRows () const;

	//--- Pixels and painting
	IRangeSelectionView* getView () const;
	/** State 0: all zero and false. Else the span's pixels (a point 2
	 * pixels wide) over the vertical bounds. */
	bool getRect (URect& out) const;
	/** What the shading covers inside clip, as the editors paint it
	 * (editors/timeviews/prangeselectionpainter.h): one band, or one per
	 * selected row while the rows are not contiguous; the view is told the
	 * painted area. False while the selection does not shade (flag 0x4
	 * off); true without bands for an empty selection or one outside clip. */
	bool shadingBands (const URect& clip, std::vector<URect>& bands) const;
	/** Rows to reach (a layout, not all tracks) and none selected: a range
	 * drawn in the space between rows, which neither shades nor draws its
	 * start line. */
	bool reachesNoRow () const;
	/** The line of a point selection inside clip: its x and its vertical
	 * spans {top, bottom} (one, or one per selected row while the rows are
	 * not contiguous); false when none shows. */
	bool startLineSpans (const URect& clip, int32& x, std::vector<std::pair<int32, int32>>& spans) const;
	void hideShading ();
	void showShading ();
	/** A span is invalidated; a point redrawn without shading. */
	void refresh ();

	//--- Listeners (borrowed; each hears updateFrom (this, 1) at once)
	void addListener (CmObject* listener);
	void removeListener (CmObject* listener);
	bool hasListener (CmObject* listener) const;
	/** The covered events (null while inactive). */
	const std::vector<CmObject*>* getCoveredEvents () const;

	/** Reports a change: listeners, dependents, one idle step. */
	void changed ();
	/** Times, rows and the all-tracks bit of a parked range; the state
	 * again; no notification. */
	void restoreFrom (const PStoredRangeSelection& stored);
	/** Exchanges times, state, rows, layout, viewer and flags (the idle
	 * registration stays with each object); both caches dropped. */
	void swapContents (PRangeSelection& other);

	//--- Process-wide
	/** "Cycle Follows Range Selection" (the start-up hook "PRangeSelection"). */
	static bool registerPreferences ();
	static bool isCycleFollowing ();
	/** The preference's process-wide flag (off until the defaults say otherwise). */
	static std::atomic<bool>& cycleFollowFlag ();
	/** The live edition's global editing: every range covers all tracks. */
	static bool isGlobalEditing ();
	static void setGlobalEditing (bool on);

private:
	TTime start;
	TTime end;
	UScale* rowLayout = nullptr;
	BitSet rows;
	mutable std::vector<CmObject*> covered; ///< borrowed
	std::vector<CmObject*> listeners;       ///< borrowed

	void updateState ();
	void fillCache () const;
	double scaleStart (const TTime& domainOf) const;
	void rowSpan (int32 row, int32& top, int32& bottom) const;
	/** The shading's area (a zero width made one pixel). */
	bool shadingRect (URect& out) const;
	void restoreStored ();
};

/** A range kept in a view's attributes ("StoredSelection", the range tool's
 * "StoredSelection B") while the program runs; it has no persistence. */
class PStoredRangeSelection : public CmObject
{
public:
	DECLARE_CMCLASS (PStoredRangeSelection, CmObject)

	PStoredRangeSelection () = default;
	/** Times as stored, rows and the all-tracks bit. */
	explicit PStoredRangeSelection (const PRangeSelection& selection);
	PStoredRangeSelection (const PStoredRangeSelection& other) = default;

	TTime start;
	TTime end;
	BitSet rows;
	bool allTracks = false;
};

/** Restores a range with the undo and redo of an event move: each perform
 * puts one of its two copies (owned) into the view of the root's window
 * that edits the root, then swaps them. */
class PRangeSelectionMoveCommand : public MCommand
{
	DECLARE_CMCLASS (PRangeSelectionMoveCommand, MCommand)
public:
	PRangeSelectionMoveCommand () = default;
	/** Takes over the caller's references of both copies. */
	PRangeSelectionMoveCommand (MRoot* root, PRangeSelection* oldSelection, PRangeSelection* newSelection);
	/** The same root and copies (a reference of its own to each). */
	PRangeSelectionMoveCommand (const PRangeSelectionMoveCommand& other);
	~PRangeSelectionMoveCommand () override;

	bool doIt () override { return performMove (); }
	bool undoIt () override { return performMove (); }
	bool redoIt () override { return performMove (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override {}
	/** The next copy into the view; then the copies swap. True. */
	bool performMove ();

private:
	MRoot* root = nullptr;
	PRangeSelection* oldSelection = nullptr;
	PRangeSelection* newSelection = nullptr;
};
