// The face a view shows the range selection that lies in it: its time scale
// (pixels of times, its start), its size and visible part, redrawing, where
// the selection was painted, the events it covers, its object attributes
// (where a range is parked while the view is closed), the hook for a
// settled range and the cycle follow. The selection thus knows no editor
// class. Main thread.
#pragma once

#include "components/fattributevalue.h"
#include "core/ftypes.h"

class CmContainer;
class MRoot;
class PRangeSelection;
class TTime;
class URect;

/** What a range selection asks of the view it lies in. */
class IRangeSelectionView
{
public:
	virtual ~IRangeSelectionView () = default;
	/** The pixel of a time on the view's scale; false without a scale. */
	virtual bool rangeTimeToPixel (const TTime& time, int32& x) const = 0;
	/** The time of a pixel (in the time's own domain); false without a scale. */
	virtual bool rangePixelToTime (int32 x, TTime& time) const { return false; }
	/** The start of the view's time scale; false without a scale. */
	virtual bool rangeScaleStart (TTime& start) const { return false; }
	virtual int32 rangeViewHeight () const = 0;
	virtual int32 rangeViewWidth () const { return 0; }
	/** Where the selection was painted last. */
	virtual void rangeSelectionPainted (const URect& rect) = 0;
	/** The visible part of the view; false when it has none. */
	virtual bool rangeVisibleRect (URect& out) const { return false; }
	/** Redraws the area now; invalidates it for the next redraw. */
	virtual void rangeRedraw (const URect& rect) {}
	virtual void rangeInvalidate (const URect& rect) {}
	/** The events of the range, added to the list; false when none. */
	virtual bool rangeCollect (CmContainer& list) { return false; }
	/** The view's named object attributes, or null. */
	virtual FStringIDAttributeList* rangeAttributes () { return nullptr; }
	/** The view's current tool shows its second range (the B colour). */
	virtual bool rangeShowsSecond () const { return false; }
	/** The view's hook for a range that settled (the "Idle" step). */
	virtual void rangeSelectionSettled (PRangeSelection* selection) {}
	/** The cycle follow: the view's editor, when it follows the transport,
	 * sets the cycle to the span (project times) without locating. */
	virtual void rangeFollowCycle (const TTime& start, const TTime& end) {}
	/** The view edits the root (a context of it); the move command's test. */
	virtual bool rangeEditsRoot (MRoot* root) const { return false; }
};
