// The range tool: draws and edits the range selection of a time view with
// the mouse. A drag selects a span over the rows the pointer passes; Shift
// extends the range; an edge (within 2 pixels) resizes it; "Exclude Row"
// (Command) toggles a row and "Select Full Vertical" (Command and Shift)
// makes a new range cover all tracks; a double click selects the span and
// rows of the object under the pointer (or opens it when exactly that is
// selected); a drag from inside the range drags it as data. The tool keeps
// a second range (B) beside the view's own (A) and swaps them on request;
// the range not shown is parked under "StoredSelection B" in the view's
// attributes when the tool leaves it.
//
// Main thread only.
#pragma once

#include "framework/edit/gmanipulator.h"
#include "framework/edit/gtool.h"
#include "transport/time/ttime.h"
#include "ui/dnd/udragpack.h"

class PRangeSelection;
class UScale;

class PRangeSelectTool : public GTool
{
public:
	DECLARE_CMCLASS (PRangeSelectTool, GTool)

	enum RangeToolFlags : int32
	{
		kDragsRange = 0x1,   ///< the range may be dragged as data
		kDragMayCopy = 0x2,  ///< a range drag may copy
		kInside = 0x4,       ///< the pointer lies inside the range, on a selected row
		kNearSide = 0x8,     ///< within 2 pixels of the left or right edge
		kNearTopBottom = 0x10, ///< within 2 pixels of the top or bottom edge
		kShowsB = 0x20,      ///< range B is the one shown
	};
	static constexpr const char8* kModifierSet = "Range Tool";

	explicit PRangeSelectTool (UView* view = nullptr);
	/** The flags and the same second range (a reference of its own). */
	PRangeSelectTool (const PRangeSelectTool& other);
	~PRangeSelectTool () override;

	int32 getRangeFlags () const { return rangeFlags; }
	/** Flags 0x1 and 0x2 are the hosting view's to set. */
	void setRangeFlag (int32 flag, bool on) { rangeFlags = on ? (rangeFlags | flag) : (rangeFlags & ~flag); }
	bool isShowingSecond () const { return (rangeFlags & kShowsB) != 0; }
	PRangeSelection* getSecondRange () const { return secondRange; }

	//--- GTool
	GManipulator* createManipulator (GViewer* viewer, const UPoint& where) override;
	bool finishManipulation (GManipulator* manipulator) override;
	void setView (UView* view) override;
	void hover (const UPoint& where, bool inside) override;
	UCursor* getCursor (const UPoint& where) override;
	/** The skin's "bmRangeXTool" (else "bmRangeIcon"). */
	UBitmap* getIcon () override;
	const char16* getDefaultTitle () override;
	const char8* getName () const override { return "Range Tool"; }
	/** Stays a range tool (kind 2): false. */
	bool setSelectionKinds (int32 mask) override { return false; }

	/** The hover step: the flags 0x4, 0x8, 0x10 follow the pointer. */
	void mouseMoved (const UPoint& where);
	/** Swaps the view's range with the second one; false without a range. */
	bool toggleStoredSelection ();

	//--- The "Range Tool" modifiers of the edit-modifier pool
	/** The set exists, its mask under the name is not 0 and equals the
	 * modifiers held. */
	static bool isModifierHeld (const char8* name);
	static int32 getModifier (const char8* name);
	/** The set (created when missing) takes the mask under the name. */
	static void setModifier (const char8* name, int32 mask);
	/** A new set with "Exclude Row" and "Select Full Vertical". */
	static void registerModifiers (int32 excludeMask, int32 fullVerticalMask);

private:
	int32 rangeFlags = 0;
	PRangeSelection* secondRange = nullptr; ///< owned

	PRangeSelection* viewRange () const;
	bool doubleClick (GViewer* viewer, PRangeSelection* range, const UPoint& where, int32 modifiers);
	void dragRange (GViewer* viewer, PRangeSelection* range, int32 modifiers);
};

/** Tracks the mouse for the range tool until the button is released. */
class PRangeSelectManipulator : public GManipulator
{
public:
	DECLARE_CMCLASS (PRangeSelectManipulator, GManipulator)

	enum Mode : int32
	{
		kExtend = 0x1,
		kRowsOnly = 0x2,
		kTimesOnly = 0x4,
		kToggleRow = 0x8,
	};

	PRangeSelectManipulator () = default;
	PRangeSelectManipulator (UView* view, const UPoint& start, UScale* rowLayout, int32 mode);
	PRangeSelectManipulator (const PRangeSelectManipulator& other) = default;

	bool run () override;
	/** The rows between the two ends (top beyond bottom: none, both ends in
	 * one gap between rows). */
	int32 getTopRow () const { return (std::min (anchorRow, currentRow) + 1) >> 1; }
	int32 getBottomRow () const { return std::max (anchorRow, currentRow) >> 1; }
	int32 getMode () const { return mode; }
	const TTime& getAnchorTime () const { return anchor; }
	const TTime& getCurrentTime () const { return current; }
	/** The anchored end is the top one. */
	bool isAnchoredAtTop () const { return anchorRow <= currentRow; }

private:
	TTime anchor;
	TTime current;
	/** The ends' rows as spots: twice the row on a row, the odd number
	 * between two rows in the gap between them (see spotAt). */
	int32 anchorRow = 0;
	/** setUp's loop (a Shift-press inside the range) handed run its last
	 * point: the one that moved sideways, or the release's. */
	bool handedOver = false;
	UPoint handedPoint;
	bool releasedInSetUp = false;
	UPoint releasePoint;
	int32 currentRow = 0;
	int32 mode = 0;
	UScale* rowLayout = nullptr; ///< borrowed

	int32 rowAt (PRangeSelection* range, int32 y) const;
	/** A y's spot: 2 * row on a row; 2 * row - 1 in a gap the view reports
	 * above the row (getRangeRowGap), which no range ending there reaches. */
	int32 spotAt (PRangeSelection* range, int32 y) const;
	void timeAt (PRangeSelection* range, const UPoint& where, TTime& out);
	bool setUp (PRangeSelection* range);
};

/** The modifiers of a range drag: copy when the copy mask equals the
 * modifiers exactly, constrained when every bit of its mask is held. */
class PTimeRangeDragModifierCallback : public IModifierCallback
{
public:
	PTimeRangeDragModifierCallback (int32 copyMask, int32 constrainMask)
	: copyMask (copyMask), constrainMask (constrainMask)
	{}
	bool isCopy (int32 modifiers, int32 flags) override { return copyMask != 0 && copyMask == modifiers; }
	bool isConstrain (int32 modifiers) override
	{
		return constrainMask != 0 && (modifiers & constrainMask) == constrainMask;
	}

private:
	int32 copyMask;
	int32 constrainMask;
};
