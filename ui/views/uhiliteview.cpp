/*
 * Keeps the hilite and focus state of views and asks a plane, found through the view hierarchy, to
 * redraw the areas concerned. A view's setters invalidate its area on the plane, change a state
 * bit and, when switching on, set the plane's mode; the static colour functions turn the bits into
 * a colour. The plane holds references to its registered views, while the plane and outer views
 * found by a search are borrowed pointers. The plane is looked up anew on each use, so these calls
 * depend on where the owner view sits at that moment.
 */
#include "ui/views/uhiliteview.h"

#include "ui/views/uview.h"

#include <algorithm>

//------------------------------------------------------------------------
// CmHasInterfaceFilter
//------------------------------------------------------------------------

bool CmHasInterfaceFilter::matches (CmObject* object) const
{
	// A successful query hands over a reference; only the answer matters here, so it is given back
	// at once.
	void* found = nullptr;
	if (!object || object->queryInterface (interfaceId, &found) != kResultOk || !found)
		return false;
	static_cast<FUnknown*> (found)->release ();
	return true;
}

namespace
{
// The views that pass the interface filter (the view searches take view filters).
class HiliteInterfaceViewFilter : public UViewFilter
{
public:
	explicit HiliteInterfaceViewFilter (const FUID& id) : filter (id) {}
	using UViewFilter::matches;
	// The using declaration keeps the base's other matches overloads visible, which this override
	// would otherwise hide.
	bool matches (UView* view) const override { return filter.matches (view); }
	CmHasInterfaceFilter filter;
};

// Answers null for a null view or an unsupported interface. The reference is released before
// returning, so callers must neither release the result nor keep it longer than the view.
template <class I>
I* hiliteInterfaceOf (UView* view)
{
	void* found = nullptr;
	if (!view || view->queryInterface (I::iid, &found) != kResultOk || !found)
		return nullptr;
	auto* face = static_cast<I*> (found);
	face->release (); // borrowed: the view holds it
	return face;
}
} // namespace

//------------------------------------------------------------------------
// IHilitePlane
//------------------------------------------------------------------------

IHilitePlane::~IHilitePlane () = default;

void IHilitePlane::setMode (int32 newMode)
{
	if (newMode == mode)
		return;
	// Stored before the notification, so modeChanged already sees the new mode; setting the
	// current mode again notifies nobody.
	mode = newMode;
	modeChanged (newMode);
}

void IHilitePlane::addView (IHiliteView* view)
{
	// The plane shares ownership until removeView. Duplicates are not filtered: a view added twice
	// has two entries, and removeView takes out one of them.
	if (view)
		hiliteViews.push_back (IPtr<IHiliteView>::share (view));
}

void IHilitePlane::removeView (IHiliteView* view)
{
	auto it = std::find_if (hiliteViews.begin (), hiliteViews.end (), [&] (const IPtr<IHiliteView>& v) { return v.get () == view; });
	if (it != hiliteViews.end ())
		hiliteViews.erase (it);
}

void IHilitePlane::redrawHilites ()
{
	// Works on a copy that holds its own references, so a view may be removed from the plane
	// during the redraw without upsetting the loop.
	std::vector<IPtr<IHiliteView>> views (hiliteViews);
	for (auto& view : views)
	{
		const int32 state = view->getHiliteState ();
		if (state & (IHiliteView::kHover | IHiliteView::kState2 | IHiliteView::kState4))
			view->redrawHiliteArea ();
		if (state & (IHiliteView::kFocus | IHiliteView::kState10))
			view->redrawFocusArea ();
	}
}

//------------------------------------------------------------------------
// IHiliteView
//------------------------------------------------------------------------

uint32 IHiliteView::hiliteColor (const IHiliteView* view)
{
	// The order is the priority: a view with both kState2 and kHover set gets the kState2 colour.
	// Hover shows only when neither of the other two is set.
	if (!view)
		return kNoColor;
	if (view->hiliteState & kState2)
		return 0xFFFFFF00u;
	if (view->hiliteState & kState4)
		return 0xFF00FFFFu;
	if (view->hiliteState & kHover)
		return 0xFFFFFFFFu;
	return kNoColor;
}

uint32 IHiliteView::state40Color (const IHiliteView* view)
{
	// A view with focus somewhere inside it gets the same colour as one in kState40.
	return view && (view->hiliteState & (kState40 | kInnerFocus)) ? 0xFFFF0000u : kNoColor;
}

uint32 IHiliteView::focusColor (const IHiliteView* view)
{
	if (!view)
		return kNoColor;
	// Focus, its own or an inner view's, wins over kState10.
	if (view->hiliteState & (kFocus | kInnerFocus))
		return 0xFFFF0000u;
	if (view->hiliteState & kState10)
		return 0xFF0000FFu;
	return kNoColor;
}

IHilitePlane* IHiliteView::findPlane ()
{
	if (UView* view = getHiliteOwner ())
	{
		// Ancestors are searched first, and the owner is asked for the interface only when none of
		// them has it. An object without an owner view can only be its own plane.
		HiliteInterfaceViewFilter filter (IHilitePlane::iid);
		if (UView* ancestor = view->findAncestor (&filter))
			return hiliteInterfaceOf<IHilitePlane> (ancestor);
		return hiliteInterfaceOf<IHilitePlane> (view);
	}
	void* found = nullptr;
	if (queryInterface (IHilitePlane::iid, &found) == kResultOk && found)
	{
		auto* plane = static_cast<IHilitePlane*> (found);
		plane->release ();
		return plane;
	}
	return nullptr;
}

IHiliteView* IHiliteView::findOuterHiliteView ()
{
	UView* view = getHiliteOwner ();
	if (!view)
		return nullptr;
	HiliteInterfaceViewFilter filter (IHiliteView::iid);
	// The search may find nothing; the helper turns that into null, which ends the loop in
	// setFocus.
	return hiliteInterfaceOf<IHiliteView> (view->findAncestor (&filter));
}

void IHiliteView::registerInPlane ()
{
	if (IHilitePlane* plane = findPlane ())
		plane->addView (this);
}

void IHiliteView::unregisterFromPlane ()
{
	// Has to run while the owner can still reach the plane it registered with. When the lookup
	// finds no plane, nothing is removed.
	if (IHilitePlane* plane = findPlane ())
		plane->removeView (this);
}

bool IHiliteView::toPlane (URect& rect, bool invalidate)
{
	IHilitePlane* plane = findPlane ();
	UView* view = getHiliteOwner ();
	UView* planeView = plane ? plane->getPlaneView () : nullptr;
	// On failure the rectangle is left as it was.
	if (!planeView || !view)
		return false;
	// The areas are in the view's frame; its local coordinates are its client's.
	UPoint topLeft (rect.left - view->getClientRect ().left, rect.top - view->getClientRect ().top);
	// With a client origin of (2, 2), a rectangle at (5, 6) becomes the local point (3, 4), then a
	// window point and finally a point of the plane. Only the position is converted; the size is
	// kept.
	view->localToWindow (topLeft);
	planeView->windowToLocal (topLeft);
	rect.moveTo (topLeft);
	if (invalidate)
		planeView->invalidateRect (rect);
	return true;
}

void IHiliteView::redrawHiliteArea ()
{
	URect r;
	// A view that reports no rectangle has nothing to redraw; the other redraw methods follow the
	// same pattern.
	if (getHiliteRect (r))
		toPlane (r, true);
}

void IHiliteView::redrawFocusArea ()
{
	URect r;
	if (getFocusRect (r))
		toPlane (r, true);
}

void IHiliteView::redrawSpareArea ()
{
	URect r;
	if (getSpareRect (r))
		toPlane (r, true);
}

void IHiliteView::redrawState40Area ()
{
	URect r;
	if (getState40Rect (r))
		toPlane (r, true);
}

void IHiliteView::setModeIf (bool on, int32 mode)
{
	// Switching a state off leaves the plane in its current mode, as another view may be using it.
	if (!on)
		return;
	if (IHilitePlane* plane = findPlane ())
		plane->setMode (mode);
}

void IHiliteView::setHover (bool on)
{
	// The area is invalidated before the bit changes, so getHiliteRect is asked under the old
	// state. The setters below keep this order.
	redrawHiliteArea ();
	setBit (kHover, on);
	setModeIf (on, 2);
}

void IHiliteView::setState2 (bool on)
{
	redrawHiliteArea ();
	setBit (kState2, on);
	setModeIf (on, 2);
}

void IHiliteView::setState4 (bool on)
{
	redrawHiliteArea ();
	setBit (kState4, on);
	setModeIf (on, 2);
}

void IHiliteView::setState10 (bool on)
{
	redrawFocusArea ();
	setBit (kState10, on);
	// Mode 3 is shared with setFocus, just as hover, kState2 and kState4 share mode 2.
	setModeIf (on, 3);
}

void IHiliteView::setState40 (bool on)
{
	redrawState40Area ();
	setBit (kState40, on);
	setModeIf (on, 5);
}

void IHiliteView::setFocus (bool on)
{
	redrawFocusArea ();
	// Gaining focus clears kState10; losing it does not bring that bit back.
	if (on)
		hiliteState = (hiliteState | kFocus) & ~kState10;
	else
		setBit (kFocus, false);
	// Walks outwards through the enclosing hilite views and marks each as containing the focus, or
	// clears the mark. With a field inside a group inside a page, focusing the field marks group
	// and page.
	for (IHiliteView* outer = findOuterHiliteView (); outer; outer = outer->findOuterHiliteView ())
	{
		outer->setLinkedFocus (on);
		outer->setBit (kInnerFocus, on);
	}
	setModeIf (on, 3);
}

void IHiliteView::setInnerFocus (bool on)
{
	// Marks this view alone: no outer views, no redraw and no change of the plane's mode.
	setLinkedFocus (on);
	setBit (kInnerFocus, on);
}

void IHiliteView::touch ()
{
	// Changes no state bit; it brings the plane into mode 2 and redraws the area as it stands.
	setModeIf (true, 2);
	redrawHiliteArea ();
}

void IHiliteView::enterMode (bool on, int32 bits)
{
	if (!on)
		return;
	// Later tests overwrite earlier ones, so the last match decides: bits 0x09 pass the first test
	// (2) and then the second, which leaves 3. If nothing matches, the mode stays 0 and the plane
	// is not touched.
	int32 mode = 0;
	if (bits & 0x7)
		mode = 2;
	if (bits & 0x18)
		mode = 3;
	if (bits & kState20)
		mode = 4;
	if (bits & kState40)
		mode = 5;
	if (mode)
		setModeIf (true, mode);
}
