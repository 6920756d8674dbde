#include "model/data/prangeselection.h"

#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "model/edit/meditunit.h"
#include "objects/cmlinkedlist.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/uscale.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uskincolor.h"

#include <algorithm>

DEFINE_FCLASS (PRangeSelection, &GSelection::metaClass, 1);

PRangeSelection::PRangeSelection (CmObject* viewer, UScale* rowLayout) : GSelection (viewer), rowLayout (rowLayout) {}

PRangeSelection::PRangeSelection (double startSeconds, double endSeconds)
{
	select (TTime (secondsDomain, startSeconds), TTime (secondsDomain, endSeconds));
}

PRangeSelection::PRangeSelection (const PRangeSelection& other)
    : GSelection (other), start (other.start), end (other.end), rowLayout (other.rowLayout), rows (other.rows)
{
	countField = other.countField;
}

IRangeSelectionView* PRangeSelection::getView () const
{
	return dynamic_cast<IRangeSelectionView*> (viewer);
}

CmIterator* PRangeSelection::newIterator () const
{
	// The events the view finds in the range, gathered anew for every walk:
	// those of its edit unit's contexts that overlap the span (or hold the
	// point) on a selected row.
	covered.removeAll ();
	auto* unit = dynamic_cast<MEditUnit*> (viewer);
	if (unit && countField != kEmpty)
	{
		const double from = start.seconds ();
		const double to = end.seconds ();
		const bool point = countField == kPoint;
		const bool anyRow = !rowLayout || isAllTracks ();
		unit->forEach ([&] (MEvent* event, MEditContext* context) {
			if (!anyRow && !isRowSelected (unit->getContextRow (context)))
				return true;
			const double s = context->getGlobalStart (event);
			const double e = context->getGlobalEnd (event);
			if (point ? (s <= from && from < e) : (s < to && e > from))
				covered.add (event);
			return true;
		});
	}
	return covered.newIterator ();
}

void PRangeSelection::removeAll ()
{
	if (countField == kEmpty)
		return;
	countField = kEmpty;
	rows.clearAll ();
	changed ();
}

void PRangeSelection::updateState ()
{
	if (start.getValue () == 0. && end.getValue () == 0.)
		countField = kEmpty;
	else
		countField = end.isEqual (start) ? kPoint : kSpan;
}

void PRangeSelection::changed ()
{
	if (flags & kNotify)
		announceChange ();
}

bool PRangeSelection::select (const TTime& a, const TTime& b)
{
	const bool ordered = !b.isLess (a);
	start = ordered ? a : b;
	end = ordered ? b : a;
	if (start.getValue () < 0.)
		start.setValue (0.);
	if (end.isLess (start))
		end = start;
	updateState ();
	changed ();
	return true;
}

//------------------------------------------------------------------------
// Rows
//------------------------------------------------------------------------
void PRangeSelection::selectRow (int32 row, bool on)
{
	if (row < 0)
		return;
	if (on)
		rows.set (uint32 (row));
	else
		rows.clear (uint32 (row));
}

bool PRangeSelection::isRowSelected (int32 row) const
{
	return row >= 0 && rows.test (uint32 (row));
}

bool PRangeSelection::areTracksContiguous () const
{
	const int32 first = rows.findFirst ();
	const int32 last = rows.findLast ();
	if (isAllTracks () || first == last)
		return true;
	for (int32 i = first; i <= last; i++)
		if (!rows.test (uint32 (i)))
			return false;
	return true;
}

bool PRangeSelection::shiftTracks (int32 delta, bool bounded)
{
	if (delta == 0)
		return true;
	int32 n = rowLayout ? rowLayout->countTabs () : int32 (rows.getSize ());
	if (bounded)
	{
		if (n <= 1 || (delta < 0 && rows.test (0)) || (delta > 0 && rows.test (uint32 (n - 1))))
			return false;
	}
	else
		n += delta < 0 ? -delta : delta;
	BitSet moved (uint32 (std::max (n, 0)));
	for (int32 i = 0; i < n; i++)
		if (rows.test (uint32 (i)) && i + delta >= 0 && i + delta < n)
			moved.set (uint32 (i + delta));
	rows = moved;
	changed ();
	return true;
}

void PRangeSelection::rowSpan (int32 row, int32& top, int32& bottom) const
{
	rowLayout->getTabStart (row, top);
	rowLayout->getTabStart (row + 1, bottom);
}

int32 PRangeSelection::getTopPixel () const
{
	if (!rowLayout || isAllTracks () || rows.findFirst () < 0)
		return 0;
	int32 top = 0;
	rowLayout->getTabStart (rows.findFirst (), top);
	return top;
}

int32 PRangeSelection::getBottomPixel () const
{
	IRangeSelectionView* view = getView ();
	if (!rowLayout || isAllTracks () || rows.findLast () < 0)
		return view ? view->rangeViewHeight () : 0;
	int32 bottom = 0;
	rowLayout->getTabStart (rows.findLast () + 1, bottom);
	return bottom;
}

//------------------------------------------------------------------------
// Pixels and painting
//------------------------------------------------------------------------
bool PRangeSelection::pixelOf (const TTime& time, int32& x) const
{
	IRangeSelectionView* view = getView ();
	return view && view->rangeTimeToPixel (time, x);
}

bool PRangeSelection::getRect (URect& out) const
{
	if (countField == kEmpty)
	{
		out = URect ();
		return false;
	}
	int32 left = 0, right = 0;
	pixelOf (start, left);
	pixelOf (end, right);
	if (countField == kPoint)
		right += 2;
	out = URect (left, getTopPixel (), right, getBottomPixel ());
	return true;
}

void PRangeSelection::draw (UDrawPort& port, const URect& clip, UColor& colour) const
{
	if (!(flags & kShading))
		return;
	static USkinColor shade ("rangeShadeA", 18);
	colour = shade;
	colour.alpha = 0x6666;
	if (countField == kEmpty)
		return;
	int32 left = 0, right = 0;
	pixelOf (start, left);
	pixelOf (end, right);
	if (countField == kPoint)
		right += 2;
	if (right == left)
		right = left + 1;
	URect area (left, clip.top, right, clip.bottom);
	if (rowLayout && !isAllTracks () && rows.findFirst () >= 0)
	{
		area.top = getTopPixel ();
		area.bottom = getBottomPixel ();
	}
	if (IRangeSelectionView* view = getView ())
		view->rangeSelectionPainted (area);
	URect shown (std::max (area.left, clip.left), std::max (area.top, clip.top), std::min (area.right, clip.right),
	             std::min (area.bottom, clip.bottom));
	shown.bottom = std::max (shown.bottom, shown.top);
	if (shown.left >= shown.right || shown.top >= shown.bottom)
		return;
	port.setBrush (UBrush (colour));
	if (areTracksContiguous () || !rowLayout)
	{
		port.drawRect (shown);
		return;
	}
	for (int32 row = rows.findFirst (); row >= 0 && row <= rows.findLast (); row++)
	{
		if (!rows.test (uint32 (row)))
			continue;
		int32 top = 0, bottom = 0;
		rowSpan (row, top, bottom);
		URect band (shown.left, std::max (top, clip.top), shown.right, std::min (bottom, clip.bottom));
		if (band.top < band.bottom)
			port.drawRect (band);
	}
}

void PRangeSelection::drawStartLine (UDrawPort& port, const URect& clip) const
{
	URect rect;
	if (!getRect (rect) || rect.right <= clip.left || rect.left >= clip.right)
		return;
	UColor black (0);
	black.alpha = 0xBFFF;
	port.setPen (UPen (black, 2, false));
	const int32 x = rect.left + 1;
	auto segment = [&] (int32 top, int32 bottom)
	{
		top = std::max (top, clip.top);
		bottom = std::min (bottom, clip.bottom);
		if (top >= bottom)
			return;
		port.moveTo (UPoint (x, top));
		port.lineTo (UPoint (x, bottom));
	};
	if (areTracksContiguous () || !rowLayout)
		return segment (rect.top, rect.bottom);
	for (int32 row = rows.findFirst (); row >= 0 && row <= rows.findLast (); row++)
		if (rows.test (uint32 (row)))
		{
			int32 top = 0, bottom = 0;
			rowSpan (row, top, bottom);
			segment (top, bottom);
		}
}
