/*
 * Turns a navigation request into a direction and finds the view that takes the focus next.
 * findSuccessor lends the request's filter to the shared filter list, runs one of six virtual
 * searches and takes the filter out again. The flat search builds a fresh list of window
 * rectangles and picks by order or by distance, while the grid search moves a probe point and asks
 * the view tree what lies under it. Both read the list through viewFilter, so a filter added for
 * one search must be gone before the next.
 */
#include "ui/controls/ufocussuccession.h"

#include "core/iptr.h"
#include "objects/cmarray.h"
#include "ui/desktop/ifocusnavigator.h"
#include "ui/desktop/uwindow.h"

// The arrow test comes first, so the axis has no effect on arrow keys: axis 2, backward, with
// arrow gives next, not up.
FocusDirection focusDirectionFor (int32 axis, bool forward, bool arrow)
{
	if (arrow)
		return forward ? kFocusPrevious : kFocusNext;
	if (axis == 2)
		return forward ? kFocusDown : kFocusUp;
	if (axis >= 3)
		return kFocusNone;
	return forward ? kFocusRight : kFocusLeft;
}

namespace
{

void focusSuccessionMove (Rect& r, const Point& by)
{
	r.left += by.x;
	r.right += by.x;
	r.top += by.y;
	r.bottom += by.y;
}

} // namespace

//--- UFocusSuccessionBase

UFocusSuccessionBase::UFocusSuccessionBase (const CmObjectFilter* extraFilter)
{
	// The list keeps the address of a member of this same object. A copied succession would point
	// into the other one, which is why copying is deleted.
	filter.append (&canFocusFilter);
	filter.append (extraFilter);
}

void UFocusSuccessionBase::removeFilter (const CmObjectFilter* f)
{
	// A null is skipped here, so findSuccessor can pass its optional request filter on without a
	// check of its own.
	if (f && filter.count () > 0)
		filter.removeAt (filter.indexOf (f));
}

UView* UFocusSuccessionBase::findSuccessor (UView* focus, int32 direction, const CmObjectFilter* requestFilter)
{
	if (!focus)
		return nullptr;
	// No path returns between this append and the removal below. An unknown direction also runs
	// through to it, so the list ends as it began.
	filter.append (requestFilter);
	UView* result = nullptr;
	switch (direction)
	{
	case kFocusPrevious: result = findPrevious (focus); break;
	case kFocusNext: result = findNext (focus); break;
	case kFocusLeft: result = findLeft (focus); break;
	case kFocusRight: result = findRight (focus); break;
	case kFocusUp: result = findAbove (focus); break;
	case kFocusDown: result = findBelow (focus); break;
	default: break;
	}
	removeFilter (requestFilter);
	return result;
}

//--- UFlatGeometryFocusSuccession

Rect UFlatGeometryFocusSuccession::FocusRecord::rectOf (UView* view)
{
	Rect rect;
	URect visible;
	// This early return hands back the rectangle before it is grown, so its order key is exactly
	// 0.
	if (!view->getWindow () || !view->getVisibleRect (visible))
		return rect;
	UPoint offset;
	view->localToWindow (offset);
	rect = view->getClientRect ();
	// Both rectangles move by the same offset, which keeps their overlap intact. A fully visible
	// area at (200, 10, 220, 30) in the window ends as (199, 9, 221, 31).
	focusSuccessionMove (rect, offset);
	focusSuccessionMove (visible, offset);
	rect.left = rect.left > visible.left ? rect.left : visible.left;
	rect.top = rect.top > visible.top ? rect.top : visible.top;
	rect.right = rect.right < visible.right ? rect.right : visible.right;
	rect.bottom = rect.bottom < visible.bottom ? rect.bottom : visible.bottom;
	// Without an overlap the clamping above can leave bottom before top or right before left.
	// Collapsing to zero size keeps the width and height used for midpoints from going negative.
	if (rect.bottom < rect.top)
		rect.bottom = rect.top;
	if (rect.right < rect.left)
		rect.right = rect.left;
	rect.inset (-1);
	return rect;
}

UFlatGeometryFocusSuccession::FocusRecordCollector::FocusRecordCollector (UView* focus, const UViewFilter& filter,
                                                                          bool sorted)
{
	// Without a view or window the list stays empty, indexOf then gives -1, and each search takes
	// its path for a view that is no candidate.
	UView* window = focus ? focus->getWindow () : nullptr;
	if (!window)
		return;
	CmArray found;
	window->collectViews (&filter, found, true);
	records.reserve (static_cast<size_t> (found.size ()));
	for (int32 i = 0; i < found.size (); i++)
	{
		auto* view = static_cast<UView*> (found.at (i));
		FocusRecord record{FocusRecord::rectOf (view), view};
		// The insertion point starts at the end and moves back only when sorting. With left edges
		// 199, 9, 9 and tops 9, 49, 89 arriving in that order, the second record goes before the
		// first and the third lands between them.
		auto at = records.end ();
		if (sorted) // after every record whose key is not larger: equal keys keep the walk's order
			while (at != records.begin () && compare (*(at - 1), record) > 0)
				--at;
		records.insert (at, record);
	}
}

int32 UFlatGeometryFocusSuccession::FocusRecordCollector::compare (const FocusRecord& a, const FocusRecord& b)
{
	// The keys are compared, not subtracted, because a 64-bit difference would not fit the int32
	// result.
	const int64 ka = a.orderKey ();
	const int64 kb = b.orderKey ();
	return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

int32 UFlatGeometryFocusSuccession::FocusRecordCollector::indexOf (const UView* view) const
{
	for (size_t i = 0; i < records.size (); i++)
		if (records[i].view == view)
			return static_cast<int32> (i);
	return -1;
}

UView* UFlatGeometryFocusSuccession::findPrevious (UView* focus)
{
	FocusRecordCollector collector (focus, viewFilter, true);
	const auto& records = collector.records;
	const int32 index = collector.indexOf (focus);
	if (index < 0)
		return nullptr;
	// The first record wraps to the last, and a lone candidate is its own predecessor.
	return records[index > 0 ? index - 1 : records.size () - 1].view;
}

UView* UFlatGeometryFocusSuccession::findNext (UView* focus)
{
	FocusRecordCollector collector (focus, viewFilter, true);
	const auto& records = collector.records;
	const int32 index = collector.indexOf (focus);
	if (index < 0)
		return nullptr;
	return records[static_cast<size_t> (index) + 1 < records.size () ? index + 1 : 0].view;
}

UView* UFlatGeometryFocusSuccession::findDirectional (UView* focus, int32 direction)
{
	FocusRecordCollector collector (focus, viewFilter, false);
	const int32 index = collector.indexOf (focus);
	// A view that is no candidate keeps the focus here, whereas findPrevious and findNext give
	// null for it.
	if (index < 0)
		return focus;
	const Rect& f = collector.records[index].rect;
	// Adding half the width to the left edge avoids the sum of two large coordinates. The grown
	// rectangle (99, 99, 141, 141) gives 99 + 21 = 120 on both axes.
	const Point centre (f.left + (f.right - f.left) / 2, f.top + (f.bottom - f.top) / 2);
	double best = 2147483647.0;
	UView* result = nullptr;
	for (int32 i = 0; i < static_cast<int32> (collector.records.size ()); i++)
	{
		if (i == index)
			continue;
		const Rect& r = collector.records[i].rect;
		const int32 midX = r.left + (r.right - r.left) / 2;
		const int32 midY = r.top + (r.bottom - r.top) / 2;
		Point p;
		bool accepted = false;
		switch (direction)
		{
		// The point is the middle of the edge that faces the focus view. The comparison is strict,
		// so an edge level with the centre counts for neither side.
		case kFocusLeft: p = Point (r.right, midY); accepted = p.x < centre.x; break;
		case kFocusRight: p = Point (r.left, midY); accepted = p.x > centre.x; break;
		case kFocusUp: p = Point (midX, r.bottom); accepted = p.y < centre.y; break;
		default: p = Point (midX, r.top); accepted = p.y > centre.y; break;
		}
		if (!accepted)
			continue;
		const double distance = centre.distance (p);
		// Strictly smaller means that of two equally near candidates the one gathered first wins,
		// which is why the collector is not asked to sort.
		if (distance < best)
		{
			best = distance;
			result = collector.records[i].view;
		}
	}
	return result;
}

UView* UFlatGeometryFocusSuccession::findLeft (UView* focus) { return findDirectional (focus, kFocusLeft); }
UView* UFlatGeometryFocusSuccession::findRight (UView* focus) { return findDirectional (focus, kFocusRight); }
UView* UFlatGeometryFocusSuccession::findAbove (UView* focus) { return findDirectional (focus, kFocusUp); }
UView* UFlatGeometryFocusSuccession::findBelow (UView* focus) { return findDirectional (focus, kFocusDown); }

//--- USimilarGridFocusSuccession

namespace
{

/** Accepts the views that offer the desktop's focus navigation. */
class FocusSuccessionNavigatorFilter : public UViewFilter
{
public:
	using UViewFilter::matches;
	bool matches (UView* view) const override
	{
		void* found = nullptr;
		if (view->queryInterface (IFocusNavigator::iid, &found) != kResultOk || !found)
			return false;
		// A successful query returns a counted reference. Only the answer matters here, so it is
		// given back at once.
		static_cast<FUnknown*> (found)->release ();
		return true;
	}
};

} // namespace

// Climbs from parentView towards the root. At each level the point is converted to the parent's
// coordinates and then to those of each child, whose subtree is searched with the current filters;
// p itself is refused as a hit.
UView* USimilarGridFocusSuccession::findUnder (UView* parentView, Point local)
{
	UView* p = parentView;
	UPoint point (local);
	while (p && p->getParent ())
	{
		p->clientToParent (point);
		UView* up = p->getParent ();
		for (UView* child : up->getChildren ())
		{
			UPoint inChild (point);
			child->parentToClient (inChild);
			UView* hit = child->findViewAt (inChild, true, &viewFilter);
			if (hit && hit != p)
				return hit;
		}
		p = up;
	}
	return nullptr;
}

// The class filter lives on this stack frame, so it must leave the list before the return. The
// result is focus itself when the probe meets nothing.
UView* USimilarGridFocusSuccession::walk (UView* focus, Point probe, Point delta)
{
	UView* parentView = focus->getParent ();
	CmTypeFilter classFilter (focus->getClassName ());
	filter.append (&classFilter);

	FocusSuccessionNavigatorFilter navigatorFilter;
	UView* container = focus->findAncestor (&navigatorFilter, true);
	if (!container)
		container = focus->getWindow ();
	UView* found = nullptr;
	if (container && parentView)
	{
		UPoint origin;
		container->localToWindow (origin);
		parentView->windowToLocal (origin);
		Rect area = container->getFrame ();
		focusSuccessionMove (area, origin);
		// Negative insets grow the area by four steps, 96 across and 32 down. The probe moves by a
		// fixed step along one axis, so it leaves this area in the end and the loop stops.
		area.inset (-4 * step.x, -4 * step.y);
		while (probe.isInside (area))
		{
			probe.x += delta.x;
			probe.y += delta.y;
			UView* hit = findUnder (parentView, probe);
			// The first probes can still land on the focus view, so that hit is passed over and
			// the walk goes on.
			if (hit && hit != focus)
			{
				found = hit;
				break;
			}
		}
	}
	removeFilter (&classFilter);
	return found ? found : focus;
}

UView* USimilarGridFocusSuccession::findLeft (UView* focus)
{
	// The frame is in the parent's coordinates, the same ones the probe uses. Probes are 24 apart
	// across, so a cell at least that wide cannot fall between two of them.
	const Rect& f = focus->getFrame ();
	return walk (focus, Point (f.left, f.top + (f.bottom - f.top) / 2), Point (-step.x, 0));
}

UView* USimilarGridFocusSuccession::findRight (UView* focus)
{
	const Rect& f = focus->getFrame ();
	return walk (focus, Point (f.right, f.top + (f.bottom - f.top) / 2), Point (step.x, 0));
}

UView* USimilarGridFocusSuccession::findAbove (UView* focus)
{
	const Rect& f = focus->getFrame ();
	return walk (focus, Point (f.left + (f.right - f.left) / 2, f.top), Point (0, -step.y));
}

UView* USimilarGridFocusSuccession::findBelow (UView* focus)
{
	const Rect& f = focus->getFrame ();
	return walk (focus, Point (f.left + (f.right - f.left) / 2, f.bottom), Point (0, step.y));
}
