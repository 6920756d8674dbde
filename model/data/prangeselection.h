// The range selection of a time view: a span of time together with a set of
// rows of the view. Its state is its container count: 0 empty, 1 a point
// (start equals end), 2 a span. It paints itself as a translucent shading
// while its flag 0x4 is set. This form keeps what the time views and the
// info line ask of it; the range tool and the move command build on it.
// The view it lies in answers IRangeSelectionView (pixels of times and its
// height), so the selection knows no editor class.
//
// Main thread only.
#pragma once

#include "core/bitset.h"
#include "framework/edit/gselection.h"
#include "model/data/irangeselectionview.h"
#include "transport/time/ttime.h"
#include "ui/graphics/ucolor.h"

class UDrawPort;
class UScale;
class URect;

class PRangeSelection : public GSelection
{
public:
	DECLARE_CMCLASS (PRangeSelection, GSelection)

	enum RangeFlags : int32
	{
		kShading = 0x4,   ///< the selection may paint itself
		kAllTracks = 0x8, ///< the rows cover every row of the layout
	};
	enum State : int32
	{
		kEmpty = 0,
		kPoint = 1,
		kSpan = 2,
	};

	PRangeSelection () = default;
	/** In a view (not counted; a view that answers IRangeSelectionView
	 * places it) with its vertical scale as row layout (borrowed, may be
	 * null). */
	explicit PRangeSelection (CmObject* viewer, UScale* rowLayout = nullptr);
	/** A span in seconds, in no view. */
	PRangeSelection (double startSeconds, double endSeconds);
	PRangeSelection (const PRangeSelection& other);

	//--- GSelection: a range holds no objects.
	int32 getKind () const override { return kTimeRange; }
	bool add (CmObject* element) override { return false; }
	bool remove (CmObject* element) override { return false; }
	bool removeCurrent (CmIterator& iterator) override { return false; }
	/** State 0 and no rows (the times keep their values); reported. */
	void removeAll () override;
	/** The events its view finds in it, when the viewer is an edit unit:
	 * those overlapping the span (a point: holding it) on a selected row
	 * (any row without row layout or with all tracks), in the unit's walk
	 * order; nothing otherwise. The caller deletes the iterator; the next
	 * walk gathers anew. */
	CmIterator* newIterator () const override;

	int32 getState () const { return countField; }
	void getStart (TTime& out) const { out.assign (start); }
	void getEnd (TTime& out) const { out.assign (end); }
	/** From the earlier to the later time; reported. */
	bool select (const TTime& a, const TTime& b);
	void setFlag (int32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
	bool isShading () const { return (flags & kShading) != 0; }
	bool isAllTracks () const { return (flags & kAllTracks) != 0; }

	//--- Rows
	UScale* getRowLayout () const { return rowLayout; }
	bool hasRowLayout () const { return rowLayout != nullptr; }
	void selectRow (int32 row, bool on);
	bool isRowSelected (int32 row) const;
	int32 getFirstRow () const { return rows.findFirst (); }
	int32 getLastRow () const { return rows.findLast (); }
	const BitSet& getRows () const { return rows; }
	bool areTracksContiguous () const;
	/** Moves every selected row by delta. Bounded: false (nothing changes)
	 * when a selected row would leave the layout; unbounded: the set grows. */
	bool shiftTracks (int32 delta, bool bounded);
	/** The top of the first selected row (0 without layout or with all
	 * tracks) and the top of the row after the last (the view's height). */
	int32 getTopPixel () const;
	int32 getBottomPixel () const;

	//--- Pixels and painting
	IRangeSelectionView* getView () const;
	/** State 0: all zero and false. Else the span's pixels (a point 2
	 * pixels wide) over the vertical bounds. */
	bool getRect (URect& out) const;
	/** The shading (while flag 0x4 is set) in "rangeShadeA" at 40 %; the
	 * colour used goes out. */
	void draw (UDrawPort& port, const URect& clip, UColor& colour) const;
	/** The line of a point selection: black at 75 %, 2 pixels wide. */
	void drawStartLine (UDrawPort& port, const URect& clip) const;

private:
	TTime start;
	TTime end;
	UScale* rowLayout = nullptr;
	BitSet rows;
	mutable CmDLinkedList covered; ///< borrowed: the events of the last walk

	void updateState ();
	void changed ();
	/** The pixel of a time on the viewer's scale; false without one. */
	bool pixelOf (const TTime& time, int32& x) const;
	void rowSpan (int32 row, int32& top, int32& bottom) const;
};
