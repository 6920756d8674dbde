/*
 * Arranges child views through UViewLayouter, running the layout again after children, margins or
 * child frames change. Edits go through the UView versions first and are followed by one layout.
 * The slots view on top of this builds its children from a provider and treats a child's index as
 * its slot number, growing and shrinking at the end only. The rack view keeps a second list,
 * expandViews, of the expandable children in the order they were added; storing, loading,
 * searching and stepping through expanded views all work on that list, not on the children.
 */
#include "ui/views/urowcolumn.h"

#include "core/bitset.h"
#include "core/fmessage.h"
#include "storage/fattributes.h"
#include "values/uvalue.h"
#include "ui/views/uexpandview.h"

#include <algorithm>

DEFINE_FCLASS (URowColumn, &UView::metaClass, 1);
DEFINE_FCLASS (USlotsView, &URowColumn::metaClass, 1);
DEFINE_FCLASS (URackView, &URowColumn::metaClass, 1);

//------------------------------------------------------------------------
// URowColumn
//------------------------------------------------------------------------

void URowColumn::setMargins (int32 newMarginX, int32 newMarginY, int32 newSpacingX, int32 newSpacingY)
{
	UViewLayouter::setMargins (newMarginX, newMarginY, newSpacingX, newSpacingY);
	layoutView (this);
}

void URowColumn::setMarginAndSpacing (int32 x, int32 y)
{
	UViewLayouter::setMarginAndSpacing (x, y);
	layoutView (this);
}

// The view is appended first and then moved, so a null or foreign `before` simply leaves it at the
// end.
bool URowColumn::addViewBefore (UView* view, UView* before)
{
	if (!UView::insertView (countChildren (), view))
		return false;
	if (before != nullptr && before != view && indexOfChild (before) >= 0)
	{
		// Moving within the list: the reference stays where it is.
		UView::removeView (view);
		// The index is looked up after the removal, when `before` has its final position. With
		// children a, b and a new x placed before b, x leaves the end and goes in at 1.
		UView::insertView (indexOfChild (before), view);
	}
	layoutView (this);
	return true;
}

bool URowColumn::addView (UView* view)
{
	// The base's insertion, not this class's: one layout per append.
	bool result = UView::insertView (countChildren (), view);
	layoutView (this);
	return result;
}

bool URowColumn::insertView (int32 index, UView* view)
{
	bool result = UView::insertView (index, view);
	layoutView (this);
	return result;
}

bool URowColumn::removeView (UView* view)
{
	if (!UView::removeView (view))
		return false;
	layoutView (this);
	return true;
}

// While the layout is suspended the base class is skipped too, so children keep their frames until
// a later layout.
void URowColumn::clientSizeChanged (const URect& oldClient)
{
	if (hasFlag (kLayoutSuspended))
		return;
	UView::clientSizeChanged (oldClient);
	UViewLayouter::sizeChanged (this, oldClient);
}

bool URowColumn::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	if (!UView::setChildFrame (child, newFrame, invalidate))
		return false;
	// Under kFitInParentAttached, a child whose own layout is suspended may change its frame
	// without the whole column being laid out again.
	if (!(hasStyle (kFitInParentAttached) && child->hasFlag (kLayoutSuspended)))
		layoutView (this);
	return true;
}

void URowColumn::sizeToFit (int32 marginX, int32 marginY)
{
	UViewLayouter::sizeToFit (this, marginX, marginY);
}

bool URowColumn::attached (UView* newParent)
{
	layoutView (this);
	return UView::attached (newParent);
}

//------------------------------------------------------------------------
// USlotsView
//------------------------------------------------------------------------

USlotsView::USlotsView (const URect& size, int32 providerId, USlotsViewProvider* provider)
: URowColumn (size, kVertical), providerId (providerId), provider (provider)
{
	// Without a provider the view stays empty, and updateSlot refuses every index.
	if (!provider)
		return;
	int32 n = provider->getSlotCount (providerId);
	if (n <= 0)
		return;
	// Trailing empty slots get no view, except slot 0 when all are empty.
	int32 k = n - 1;
	// Finds the last filled slot. With 8 slots and 0, 1 and 4 filled, k stops at 4; with none
	// filled it stops at 0.
	while (k > 0 && provider->isSlotEmpty (k, providerId))
		k--;
	if (UView* view = provider->createSlotView (k, providerId))
		insertView (0, view);
	// One empty slot is shown after the last filled one, unless that is the final slot or all are
	// empty. In the example slot 5 is added, giving views for 0 to 5.
	if (k < n - 1 && !provider->isSlotEmpty (k, providerId))
		appendSlotView (k + 1);
	// Going downwards and inserting at the front leaves the children in slot order.
	for (int32 slot = k - 1; slot >= 0; slot--)
		if (UView* view = provider->createSlotView (slot, providerId))
			insertView (0, view);
}

// Needs a provider; both callers have checked for one.
bool USlotsView::appendSlotView (int32 slot)
{
	UView* view = provider->createSlotView (slot, providerId);
	return view && addView (view);
}

int32 USlotsView::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Update Slot"))
	{
		updateSlot ((int32)message->getInt ("Index"));
		return 1;
	}
	return URowColumn::handleMessage (message);
}

// Brings the views at the end in line with the provider after one slot was filled or emptied. A
// slot filled before the last view adds or removes nothing; the parent is fitted in either case.
bool USlotsView::updateSlot (int32 index)
{
	if (!provider)
		return false;
	int32 n = provider->getSlotCount (providerId);
	if (index < 0 || index > n - 1)
		return false;
	int32 shown = countChildren ();
	if (provider->isSlotEmpty (index, providerId))
	{
		// Trailing empty views shrink to one.
		int32 last = shown - 1;
		// A view goes only while the one before it is empty as well. With views 0 to 5 and only 0
		// and 1 filled, 5, 4 and 3 go and 2 stays; view 0 is never removed.
		while (last > 0 && provider->isSlotEmpty (last, providerId) && provider->isSlotEmpty (last - 1, providerId))
		{
			// Removal leaves the child's reference with the caller, so it is released here.
			if (UView* view = getChildAt (last))
				if (removeView (view))
					view->release ();
			last--;
		}
	}
	else if (index >= shown - 1)
	{
		// Fills the gap up to the slot: with views 0 to 5, filling slot 7 of 8 appends 6 and 7.
		// Filling slot 5 appends nothing here, and the next step adds the empty slot 6.
		for (int32 slot = shown; slot <= index; slot++)
			appendSlotView (slot);
		if (index < n - 1)
			appendSlotView (index + 1);
	}
	fitParent ();
	return true;
}

// Gives the parent this view's size and keeps its top left corner. Equal sizes end it early, so no
// needless frame change is sent upwards.
void USlotsView::fitParent ()
{
	UView* p = getParent ();
	if (!p)
		return;
	const URect& pf = p->getFrame ();
	if (pf.getWidth () == getWidth () && pf.getHeight () == getHeight ())
		return;
	URect r (pf.left, pf.top, pf.left + getWidth (), pf.top + getHeight ());
	// Going through the grandparent lets a container such as URowColumn lay out its other children
	// around the new size.
	if (UView* grand = p->getParent ())
		grand->setChildFrame (p, r, true);
	else
		p->setFrame (r, true);
}

//------------------------------------------------------------------------
// URackView
//------------------------------------------------------------------------

URackView::URackView (const URect& size, int32 style, UValue* value) : URowColumn (size, style), value (value)
{
	if (value)
		value->addRef ();
	setFlag (kRemembered, true);
}

URackView::URackView (const URackView& other) : URowColumn (other), value (other.value)
{
	if (value)
		value->addRef ();
}

URackView::~URackView ()
{
	if (value)
		value->release ();
	expandViews.clear ();
}

// The search before registering keeps each view in the list once, since its position there serves
// as its index and its bit number.
bool URackView::addView (UView* view)
{
	bool result = URowColumn::addView (view);
	if (result && view->isTypeOf ("UExpandView", true))
	{
		auto* expand = static_cast<UExpandView*> (view);
		if (std::find (expandViews.begin (), expandViews.end (), expand) == expandViews.end ())
			expandViews.push_back (expand);
	}
	return result;
}

bool URackView::removeView (UView* view)
{
	if (!URowColumn::removeView (view))
		return false;
	expandViews.erase (std::remove (expandViews.begin (), expandViews.end (), view), expandViews.end ());
	return true;
}

bool URackView::storeAttributes (FAttributes& attributes)
{
	for (UExpandView* view : expandViews)
		attributes.setInt (view->getStorageName ().text8 (), view->isExpanded () ? 1 : 0);
	return true;
}

// A view with no stored entry is collapsed, just like one stored as 0.
bool URackView::loadAttributes (FAttributes& attributes)
{
	// Walks a copy, so the loop stays valid if expanding a view leads to a change of expandViews.
	// The other loops that call setExpanded do the same.
	for (UExpandView* view : std::vector<UExpandView*> (expandViews))
	{
		int32 stored = 0;
		bool has = attributes.getInt32 (view->getStorageName ().text8 (), stored);
		view->setExpanded (has && stored > 0);
	}
	return true;
}

int32 URackView::handleMessage (FMessage* message)
{
	if (message && message->hasId ("UExpandViewAware"))
		return 1;
	// A change of any view's state sets the value to 0 and notifies; without a value the message
	// still counts as handled.
	if (message && message->hasId ("expandStateChanged"))
	{
		if (value)
			value->setValueAndNotify (0);
		return 1;
	}
	return URowColumn::handleMessage (message);
}

// Also true when there are no expandable views.
bool URackView::isAllCollapsed () const
{
	return std::none_of (expandViews.begin (), expandViews.end (), [] (UExpandView* v) { return v->isExpanded (); });
}

// Bit i belongs to the i-th view in the order of adding: bits 0 and 2 set expand the first and
// third and collapse the rest.
void URackView::setExpandedStates (const BitSet& bits)
{
	uint32 i = 0;
	for (UExpandView* view : std::vector<UExpandView*> (expandViews))
		view->setExpanded (bits.test (i++));
}

void URackView::setAllExpanded (bool expand)
{
	for (UExpandView* view : std::vector<UExpandView*> (expandViews))
		view->setExpanded (expand);
}

// Collapsing touches this view alone; only expanding affects the others.
void URackView::expandExclusively (UExpandView* view, bool expand)
{
	if (!view)
		return;
	if (!expand)
	{
		view->setExpanded (false);
		return;
	}
	view->setExpanded (true);
	for (UExpandView* other : std::vector<UExpandView*> (expandViews))
		if (other != view)
			other->setExpanded (false);
}

void URackView::expandFirstExclusively ()
{
	if (!expandViews.empty ())
		expandExclusively (expandViews.front (), true);
}

// A null name is searched as the empty string; among equal names the view added first wins.
UExpandView* URackView::findExpandView (const char16* name) const
{
	for (UExpandView* view : expandViews)
		if (view->getStorageName () == String (name ? name : u""))
			return view;
	return nullptr;
}

bool URackView::isExpanded (const char16* name) const
{
	UExpandView* view = findExpandView (name);
	return view && view->isExpanded ();
}

// The result tells whether the name was found, not whether the state changed.
bool URackView::setExpanded (const char16* name, bool expand, bool exclusive)
{
	UExpandView* view = findExpandView (name);
	if (!view)
		return false;
	if (exclusive)
		expandExclusively (view, expand);
	else
		view->setExpanded (expand);
	return true;
}

int32 URackView::getFirstExpandedIndex () const
{
	for (size_t i = 0; i < expandViews.size (); i++)
		if (expandViews[i]->isExpanded ())
			return (int32)i;
	return -1;
}

void URackView::expandPrevious ()
{
	if (expandViews.empty ())
		return;
	int32 f = getFirstExpandedIndex ();
	// With three views, 2 goes to 1, and both 0 and -1 (none expanded) wrap to 2. If several are
	// expanded, the first one counts.
	int32 index = f - 1 < 0 ? (int32)expandViews.size () - 1 : f - 1;
	expandExclusively (expandViews[(size_t)index], true);
}

void URackView::expandNext ()
{
	if (expandViews.empty ())
		return;
	int32 f = getFirstExpandedIndex ();
	// With three views, 0 goes to 1, while 2 and -1 both lead to 0.
	int32 index = f < 0 || f + 1 >= (int32)expandViews.size () ? 0 : f + 1;
	expandExclusively (expandViews[(size_t)index], true);
}

UView* URackView::getFirstExpanded () const
{
	int32 f = getFirstExpandedIndex ();
	return f < 0 ? nullptr : expandViews[(size_t)f];
}
