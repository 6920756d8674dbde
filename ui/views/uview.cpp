/*
 * Implements the base view: a tree of rectangles that owns its subviews, lays them out, draws them
 * and routes mouse input and focus. A view's frame lies in its parent's client area, and its own
 * client area lies in its frame. Attaching goes down the tree and links views into their
 * ancestors' notification lists; detaching takes them out again. A frame change resizes the
 * subviews by their attach flags and then tells the dependents. Invalidation climbs to the window,
 * while painting comes down from it. List order is drawing order, so hits are searched from the
 * end.
 */
#include "ui/views/uview.h"

#include "ui/graphics/udrawdevice.h"
#include "core/iptr.h"
#include "core/singleton.h"
#include "core/updatehandler.h"
#include "objects/cmlinkedlist.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/views/iscrollview.h"
#include "values/uvalue.h"
#include "ui/views/uscrollview.h"
#include "ui/views/urenderwindow.h"

#include <algorithm>
#include <cassert>
#include <utility>

DEFINE_FCLASS (UView, &CmObject::metaClass, 1);

namespace {

// The ancestor lists are not copied with the attributes: they point at
// subviews of the original.
constexpr int32 kNotCopiedEntry = 2;

void clipTo (Rect& r, const Rect& bounds);
void offsetRect (Rect& r, int32 dx, int32 dy);

void forgetInTooltips (UView* view)
{
	// The service is a hook that may be unset, and then there is nothing to tell.
	if (auto& forget = uiServices ().tooltipForgetView)
		forget (view);
}

} // namespace

//--- Filters -------------------------------------------------------------

bool UViewFilter::matches (CmObject* object) const
{
	// The type test comes before the cast, so null and objects that are not views are rejected
	// before the view overload sees them.
	return object != nullptr && object->isTypeOf ("UView", true) && matches (static_cast<UView*> (object));
}

bool UCanFocusFilter::matches (UView* view) const
{
	return view->canFocus ();
}

bool FindControlFilter::matches (CmObject* object) const
{
	return object && object->isTypeOf ("UControl", true);
}

bool FindFocusControlFilter::matches (CmObject* object) const
{
	return object && object->isTypeOf ("UControl", true) && static_cast<UView*> (object)->hasFocus ();
}

UView* findPreviousFocusable (UView* view)
{
	// Looks among the siblings only, neither into their subviews nor further up; a view without a
	// parent has no neighbours and gives null.
	const UCanFocusFilter filter;
	return view && view->getParent () ? view->getParent ()->findPreviousChild (&filter, view) : nullptr;
}

UView* findNextFocusable (UView* view)
{
	const UCanFocusFilter filter;
	return view && view->getParent () ? view->getParent ()->findNextChild (&filter, view) : nullptr;
}

UView* findLastFocusableChild (UView* view)
{
	const UCanFocusFilter filter;
	return view ? view->findLastChild (&filter) : nullptr;
}

UView* findFirstFocusableChild (UView* view)
{
	const UCanFocusFilter filter;
	return view ? view->findFirstChild (&filter) : nullptr;
}

namespace {

bool answersScrollView (UView* view)
{
	void* face = nullptr;
	if (view->queryInterface (IScrollView::iid.toTUID (), &face) != kResultOk || face == nullptr)
		return false;
	// A successful queryInterface hands out a counted reference, which is given back at once
	// because only the answer matters.
	static_cast<IScrollView*> (face)->release ();
	return true;
}

/** Whether a view out of sight is so only because its scroll view shows
 * another part of its target: every ancestor inside the target leaves
 * some of it (they hide nothing of it but what the scroll moved away),
 * and the scroll view itself is in sight. The target is the view whose
 * grandparent answers IScrollView, as for makeRectVisible. */
bool onlyScrolledAway (const UView* view)
{
	URect area (0, 0, view->getClientRect ().getWidth (), view->getClientRect ().getHeight ());
	if (area.isEmpty ())
		return false;
	// Climbs with area in v's client coordinates. A borderless view framed at (0,500,100,520) in a
	// 100 by 1000 target keeps its whole area inside the target, so the answer then depends on the
	// scroll view alone. Framed at (0,1100,100,1120) it would be clipped to nothing, and scrolling
	// could not show it.
	for (const UView* v = view; UView* parent = v->getParent (); v = parent)
	{
		// v is the target here. Its place in its parent is what scrolling changes, so area is not
		// clipped against that parent.
		if (UView* above = parent->getParent (); above && answersScrollView (above))
		{
			URect shown;
			return above->getVisibleRect (shown);
		}
		const URect& frame = v->getFrame ();
		offsetRect (area, frame.left + v->getClientRect ().left, frame.top + v->getClientRect ().top);
		const URect& client = parent->getClientRect ();
		area = URect (std::max (area.left, int32 (0)), std::max (area.top, int32 (0)),
		              std::min (area.right, client.getWidth ()), std::min (area.bottom, client.getHeight ()));
		if (area.isEmpty ())
			return false;
	}
	// The root was reached without a scroll view, so being out of sight has another cause.
	return false;
}

} // namespace

bool UFindFocusFilter::matches (UView* view) const
{
	if (!view->wantsFocus () || !view->isVisible () || !view->isEnabled ())
		return false;
	// Mode 0 skips the exclusion test; with another mode a view can opt out of the search.
	if (mode != 0 && view->isFocusExcluded (mode))
		return false;
	// A view its scroll view only moved out of sight still takes the focus:
	// the focus move scrolls it in (UDesktop::focusInSight).
	URect visible;
	return view->getVisibleRect (visible) || onlyScrolledAway (view);
}

void UView::checkThread ()
{
#ifndef NDEBUG
	IPlatformEventHandler* platform = getPlatformEventHandler ();
	// Without a platform handler the check passes, since there is nothing to compare the thread
	// with.
	assert ((platform == nullptr || platform->isMainThread ()) && "views are used on the main thread only");
#endif
}

UView::UView ()
{
	checkThread ();
}

UView::UView (const URect& frameRect, const char16* text) : frame (frameRect)
{
	checkThread ();
	client = URect (0, 0, frame.getWidth (), frame.getHeight ());
	setName (text);
}

// The copy stands alone: parent, subviews and drawing device are not taken over, and the flags
// that describe a place in a tree are cleared. A relay flag copied along would make
// registerAncestor stop before it linked the copy to its new ancestors.
UView::UView (const UView& other)
: CmObject (other),
  FStringIDAttributeList (other),
  flags (other.flags & ~(kAttached | kRelaysAncestorSize | kRelaysAncestorMove | kFrameLocked | kWindowRoot)),
  client (other.client),
  frame (other.frame),
  name (other.name),
  tooltip (other.tooltip)
{
	checkThread ();
}

UView::~UView ()
{
	checkThread ();
	// The list is emptied before the children are released, so code reached from a child's release
	// finds neither the old list nor a parent pointer to the dying view.
	std::vector<UView*> children;
	children.swap (subviews);
	for (UView* child : children)
	{
		child->parent = nullptr;
		child->release ();
	}
	setDrawDevice (nullptr);
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->forgetView (this);
	forgetInTooltips (this);
	if (auto& forget = uiServices ().skinEventsForgetView)
		forget (this);
	// A dependent that only forgot the view when told it goes would otherwise
	// be called for the next view or window made at this address.
	UpdateHandler::objectGoes (static_cast<FObject*> (this));
}

//--- Tree ----------------------------------------------------------------

bool UView::insertView (int32 index, UView* view)
{
	checkThread ();
	// Refuses a view that has a parent already, and one that contains this view, which would close
	// a loop and make the upward walks endless. On success the tree takes over the caller's
	// reference: none is added here, and removeAllViews and the destructor release it. On false
	// the reference stays with the caller.
	if (view == nullptr || view == this || view->parent != nullptr || view->containsView (this))
		return false;
	if (index < 0 || index > countChildren ())
		return false;
	subviews.insert (subviews.begin () + index, view);
	view->parent = this;
	// The client area is brought in line with the frame before attached runs, which may already
	// use it.
	view->updateClientRect ();
	if (isAttached ())
	{
		view->attached (this);
		invalidateRect (view->frame);
	}
	return true;
}

bool UView::removeView (UView* view)
{
	checkThread ();
	// The view is unlinked but not released: its reference goes back to the caller, who must
	// release it as removeAllViews does, or insert the view elsewhere.
	auto it = std::find (subviews.begin (), subviews.end (), view);
	if (view == nullptr || it == subviews.end ())
		return false;
	// A child still attached is detached also when this view's own flag is
	// already clear: a sibling's detach (a time view taking its cursor's
	// overlay away) removes it while this view detaches, and without the
	// step its entries in the ancestors' notification lists outlived it.
	if (view->isAttached ())
		view->detached (this);
	if (isAttached () && isVisible ())
		invalidateRect (view->frame);
	// Searched again, because detached may have changed the list and made the first iterator
	// invalid.
	subviews.erase (std::find (subviews.begin (), subviews.end (), view));
	view->parent = nullptr;
	return true;
}

void UView::removeAllViews ()
{
	checkThread ();
	// Takes the front child anew in each round instead of iterating, since a detach may remove
	// further children.
	while (!subviews.empty ())
	{
		UView* child = subviews.front ();
		removeView (child);
		child->release ();
	}
}

bool UView::containsView (const UView* view) const
{
	return view != nullptr && view->hasAncestor (this);
}

void UView::bringToFront (UView* view)
{
	checkThread ();
	// The last entry is drawn last and hit first, so moving the view to the end puts it on top. It
	// stays attached throughout, and no repaint is asked for here.
	auto it = std::find (subviews.begin (), subviews.end (), view);
	if (view != nullptr && it != subviews.end ())
	{
		subviews.erase (it);
		subviews.push_back (view);
	}
}

void UView::sendToBack (UView* view)
{
	checkThread ();
	// The mirror of bringToFront: as the first entry the view is drawn beneath its siblings and is
	// offered a click after them.
	auto it = std::find (subviews.begin (), subviews.end (), view);
	if (view != nullptr && it != subviews.end ())
	{
		subviews.erase (it);
		subviews.insert (subviews.begin (), view);
	}
}

UView* UView::getChildAt (int32 index) const
{
	return index >= 0 && index < countChildren () ? subviews[static_cast<size_t> (index)] : nullptr;
}

int32 UView::indexOfChild (const UView* view) const
{
	if (view == nullptr)
		return -1;
	auto it = std::find (subviews.begin (), subviews.end (), view);
	return it == subviews.end () ? -1 : static_cast<int32> (it - subviews.begin ());
}

UView* UView::getNextChild (const UView* view) const
{
	int32 index = indexOfChild (view);
	// For the last child, index + 1 is out of range and getChildAt answers null.
	return index < 0 ? nullptr : getChildAt (index + 1);
}

UView* UView::getPreviousChild (const UView* view) const
{
	int32 index = indexOfChild (view);
	return index <= 0 ? nullptr : getChildAt (index - 1);
}

int32 UView::getDepth () const
{
	// A root has depth 0. restoreViewState compares this number with the stored one to tell
	// whether an entry fits a view.
	int32 depth = 0;
	for (const UView* v = parent; v != nullptr; v = v->parent)
		depth++;
	return depth;
}

bool UView::hasAncestor (const UView* view) const
{
	if (view == nullptr)
		return false;
	// Starts at the parent, so a view is not its own ancestor and containsView of itself is false.
	for (const UView* v = parent; v != nullptr; v = v->parent)
		if (v == view)
			return true;
	return false;
}

//--- Searches ------------------------------------------------------------

namespace {

bool accepts (const UViewFilter* filter, UView* view)
{
	// A missing filter accepts any view here, whereas findView, findAncestor and collectViews find
	// nothing without one.
	return filter == nullptr || filter->matches (view);
}

} // namespace

UView* UView::findAncestorOfClass (const char8* className) const
{
	for (UView* v = parent; v != nullptr; v = v->parent)
		if (v->isA (className))
			return v;
	return nullptr;
}

UView* UView::findAncestor (const UViewFilter* filter, bool outermost) const
{
	if (filter == nullptr)
		return nullptr;
	// With outermost the walk goes on to the root and a later match replaces an earlier one, so
	// the highest is left.
	UView* found = nullptr;
	for (UView* v = parent; v != nullptr; v = v->parent)
		if (filter->matches (v))
		{
			found = v;
			if (!outermost)
				break;
		}
	return found;
}

UView* UView::findScrollView (int32 maxLevels) const
{
	// maxLevels counts the ancestors looked at: 1 tests just the parent, and 0 finds nothing. The
	// test goes by class, so a view that merely answers IScrollView is passed over.
	int32 level = 0;
	for (UView* v = parent; v != nullptr && level < maxLevels; v = v->parent, level++)
		if (v->isTypeOf ("UScrollView", true))
			return v;
	return nullptr;
}

UView* UView::findView (const UViewFilter* filter, bool deep) const
{
	if (filter == nullptr)
		return nullptr;
	// Depth first in list order: a child is tested before its subviews, and its branch before the
	// next sibling. The view itself is not tested.
	for (UView* child : subviews)
	{
		if (filter->matches (child))
			return child;
		if (deep)
			if (UView* found = child->findView (filter, true))
				return found;
	}
	return nullptr;
}

bool UView::collectViews (const UViewFilter* filter, CmContainer& out, bool deep) const
{
	if (filter != nullptr)
		for (UView* child : subviews)
		{
			if (filter->matches (child))
				out.add (child);
			if (deep)
				child->collectViews (filter, out, true);
		}
	// Tells whether out holds anything, which includes entries it had before the call.
	return !out.isEmpty ();
}

namespace {

// Lets a class test serve as a view filter. The using line keeps the CmObject overload reachable,
// which the override would hide.
class TypeViewFilter : public UViewFilter
{
public:
	explicit TypeViewFilter (const char8* className) : type (className) {}
	using UViewFilter::matches;
	bool matches (UView* view) const override { return type.matches (view); }

	CmTypeFilter type;
};

} // namespace

bool UView::collectViewsOfClass (const char8* className, CmContainer& out, bool deep) const
{
	TypeViewFilter filter (className);
	return collectViews (&filter, out, deep);
}

UView* UView::findViewAt (const UPoint& local, bool deep, const UViewFilter* filter)
{
	// Walks from the topmost child down, with local in the same client coordinates as the
	// children's frames. In a deep search a child whose branch gives no match does not end the
	// walk, so a sibling beneath it can still answer; this view is the last choice.
	for (auto it = subviews.rbegin (); it != subviews.rend (); ++it)
	{
		UView* child = *it;
		if (!child->isShown () || !child->frame.contains (local))
			continue;
		if (deep)
		{
			// The child gets its own copy in its client coordinates: 50,40 over a borderless child
			// framed at 30,30 becomes 20,10.
			UPoint p (local);
			child->parentToClient (p);
			if (UView* found = child->findViewAt (p, true, filter))
				return found;
		}
		else if (accepts (filter, child))
			return child;
	}
	return accepts (filter, this) ? this : nullptr;
}

bool UView::collectViewsAt (const UPoint& local, CmContainer& out, bool deep, const UViewFilter* filter)
{
	bool added = false;
	// Views are added in drawing order, this view first, while findViewAt starts on top.
	// Overlapping siblings under the point can all be added.
	if (accepts (filter, this))
		added = out.add (this);
	for (UView* child : subviews)
	{
		if (!child->isShown () || !child->frame.contains (local))
			continue;
		if (deep)
		{
			UPoint p (local);
			child->parentToClient (p);
			// The call stands before the || so that it runs even when something has been added
			// already.
			added = child->collectViewsAt (p, out, true, filter) || added;
		}
		else if (accepts (filter, child))
			added = out.add (child) || added;
	}
	return added;
}

UView* UView::findFirstChild (const UViewFilter* filter) const
{
	for (UView* child : subviews)
		if (accepts (filter, child))
			return child;
	return nullptr;
}

UView* UView::findLastChild (const UViewFilter* filter) const
{
	for (auto it = subviews.rbegin (); it != subviews.rend (); ++it)
		if (accepts (filter, *it))
			return *it;
	return nullptr;
}

UView* UView::findNextChild (const UViewFilter* filter, const UView* from) const
{
	// The search starts behind from, which is not tested itself; a view that is not a child here
	// gives null.
	int32 index = indexOfChild (from);
	if (index < 0)
		return nullptr;
	for (int32 i = index + 1; i < countChildren (); i++)
		if (accepts (filter, subviews[static_cast<size_t> (i)]))
			return subviews[static_cast<size_t> (i)];
	return nullptr;
}

UView* UView::findPreviousChild (const UViewFilter* filter, const UView* from) const
{
	int32 index = indexOfChild (from);
	// For a view that is not a child the index is -1, so the loop does not start.
	for (int32 i = index - 1; i >= 0; i--)
		if (accepts (filter, subviews[static_cast<size_t> (i)]))
			return subviews[static_cast<size_t> (i)];
	return nullptr;
}

namespace {

// Walks the focus order (a subview's descendants before the subview;
// forwards in list order or backwards from the last subview) and answers
// the first accepted view once from has been passed (a null from counts as
// passed from the start).
UView* walkFocusOrder (const UView* root, const UViewFilter* filter, const UView* from, bool forwards, bool& passed)
{
	// For a root with A (holding a1 and a2) and B, forwards visits a1, a2, A, B and backwards B,
	// a2, a1, A. The root itself is not offered. passed is shared by the whole recursion, so from
	// and the answer may lie in different branches.
	const std::vector<UView*>& children = root->getChildren ();
	size_t n = children.size ();
	for (size_t k = 0; k < n; k++)
	{
		UView* child = children[forwards ? k : n - 1 - k];
		if (UView* found = walkFocusOrder (child, filter, from, forwards, passed))
			return found;
		// Tested before passed is set below, so from is not returned as its own successor.
		if (passed && filter->matches (child))
			return child;
		if (child == from)
			passed = true;
	}
	return nullptr;
}

} // namespace

UView* UView::findFirstFocusable (const UViewFilter* filter) const
{
	// There is no view to get past first, so the first accepted one in the walk is the answer.
	bool passed = true;
	return filter ? walkFocusOrder (this, filter, nullptr, true, passed) : nullptr;
}

UView* UView::findLastFocusable (const UViewFilter* filter) const
{
	bool passed = true;
	return filter ? walkFocusOrder (this, filter, nullptr, false, passed) : nullptr;
}

UView* UView::findFirstFocusable (int32 focusMode) const
{
	UFindFocusFilter filter (focusMode);
	return findFirstFocusable (&filter);
}

UView* UView::findLastFocusable (int32 focusMode) const
{
	UFindFocusFilter filter (focusMode);
	return findLastFocusable (&filter);
}

UView* UView::findNextInTree (const UViewFilter* filter, const UView* from) const
{
	// A null from makes this the same search as findFirstFocusable with the filter.
	bool passed = from == nullptr;
	return filter ? walkFocusOrder (this, filter, from, true, passed) : nullptr;
}

UView* UView::findPreviousInTree (const UViewFilter* filter, const UView* from) const
{
	bool passed = from == nullptr;
	return filter ? walkFocusOrder (this, filter, from, false, passed) : nullptr;
}

bool UView::collectInnermost (const UViewFilter* filter, CmContainer& out) const
{
	if (filter == nullptr)
		return false;
	bool added = false;
	for (UView* child : subviews)
		if (!child->collectInnermost (filter, out) && filter->matches (child))
			added = out.add (child) || added;
	return added;
}

//--- Names and tips --------------------------------------------------------

bool UView::hasTooltip () const
{
	const char8* id = getTipexID ();
	return !tooltip.isEmpty () || (id != nullptr && id[0] != 0);
}

const char8* UView::getTipexID () const
{
	FStringIDAttribute* entry = findAttribute (kTipexID);
	return entry ? entry->getText8 () : nullptr;
}

void UView::setTipexID (const char8* id)
{
	// An empty id removes the entry, so getTipexID then answers null and not an empty text.
	if (id == nullptr || id[0] == 0)
		removeAttribute (kTipexID);
	else
		setString (kTipexID, id);
}

//--- State ---------------------------------------------------------------

bool UView::isOwnWindow () const
{
	return parent == nullptr && getWindow () == this;
}

bool UView::isVisible () const
{
	// The question goes up to the root. A plain view without a parent is therefore not visible,
	// whatever its own flag says; a window ends the climb with its own answer.
	return isShown () && parent != nullptr && parent->isVisible ();
}

void UView::suspendChildLayout (bool on, bool deep)
{
	setFlag (kLayoutSuspended, on);
	if (deep)
		for (UView* child : subviews)
			child->suspendChildLayout (on, true);
}

void UView::setFocusExcluded (int32 mode, bool on)
{
	// Just the lowest mode bit is stored; a mode without it changes nothing.
	if (mode & 1)
		setFlag (kFocusExcluded, on);
}

bool UView::open ()
{
	checkThread ();
	if (isShown ())
		return true;
	// Set before attaching, because attached passes over subviews that are not visible, and their
	// visibility depends on this flag.
	setFlag (kShown, true);
	// The view is attached now only if its surroundings are: an attached parent, or the view is a
	// window itself. Otherwise the flag is enough, and the parent's own attach picks the view up
	// later.
	bool inAttachedTree = parent ? parent->isAttached () : isOwnWindow ();
	if (!inAttachedTree)
		return true;
	// A view hidden while attached (a hidden view inserted into an attached
	// parent) keeps its flag, but its subviews were left out while it was
	// not visible: they join now, and the view is repainted so that it
	// appears.
	if (isAttached ())
		attachShownSubviews ();
	else
		attached (parent);
	if (parent != nullptr)
		parent->invalidateRect (frame);
	return true;
}

void UView::attachShownSubviews ()
{
	// Walks a copy, as attaching may change the list. A child that kept its attached flag is
	// searched further down instead of being attached a second time.
	for (UView* child : std::vector<UView*> (subviews))
		if (child->isVisible ())
		{
			if (child->isAttached ())
				child->attachShownSubviews ();
			else
				child->attached (this);
		}
}

bool UView::close ()
{
	checkThread ();
	forgetInTooltips (this);
	// Detaching happens while the view still counts as shown, and the flag goes last. The parent
	// repaints the place, since a hidden view is no longer drawn.
	if (isShown () && isAttached () && (parent ? parent->isAttached () : isOwnWindow ()))
	{
		detached (parent);
		if (parent != nullptr)
			parent->invalidateRect (frame);
	}
	setFlag (kShown, false);
	return true;
}

void UView::setEnabled (bool state)
{
	checkThread ();
	// The flag is stored inverted; this comparison finds that nothing changes and saves the
	// repaint.
	if (state == !hasFlag (kDisabled))
		return;
	if (parent != nullptr)
		parent->invalidateRect (frame);
	setFlag (kDisabled, !state);
}

bool UView::isEnabled () const
{
	if (hasFlag (kDisabled))
		return false;
	// A disabled ancestor disables the whole branch, even where a view's own flag is clear.
	return parent == nullptr || parent->isEnabled ();
}

bool UView::setPressed (bool state)
{
	checkThread ();
	if (state != hasFlag (kPressed))
	{
		setFlag (kPressed, state);
		invalidate ();
	}
	// The answer is the new state, not whether it changed.
	return state;
}

bool UView::setMarked (bool state)
{
	checkThread ();
	if (state != hasFlag (kMarked))
	{
		setFlag (kMarked, state);
		if (parent != nullptr)
			parent->invalidateRect (frame);
	}
	return state;
}

bool UView::activate (bool state)
{
	// A disabled view refuses and leaves its branch untouched. Otherwise the state goes to the
	// subviews from the topmost down, and their answers are ignored.
	if (!isEnabled ())
		return false;
	for (auto it = subviews.rbegin (); it != subviews.rend (); ++it)
		(*it)->activate (state);
	return true;
}

void UView::enableControls (bool state)
{
	// The walk ends at the first control on a path: what lies inside it follows through isEnabled.
	// Views that are not controls keep their own flag.
	for (UView* child : std::vector<UView*> (subviews))
		if (child->isTypeOf ("UControl", true))
			child->setEnabled (state);
		else
			child->enableControls (state);
}

namespace {

// The subviews with a reference each, for walks during which a child may
// remove and release a sibling.
std::vector<IPtr<UView>> heldViews (const std::vector<UView*>& views)
{
	std::vector<IPtr<UView>> held;
	held.reserve (views.size ());
	for (UView* child : views)
		held.push_back (IPtr<UView>::share (child));
	return held;
}

} // namespace

bool UView::attached (UView* newParent)
{
	// The subviews join before this view registers with its ancestors. A subview's registration
	// ends at a view that wants the notice itself, and that view's own registration below then
	// makes the link further up.
	setFlag (kAttached, true);
	// A child's attach may remove and release a sibling (a scroll view
	// hiding a bar when its client takes its size): the walk holds them.
	for (const IPtr<UView>& child : heldViews (subviews))
		if (child->parent == this && child->isVisible ())
			child->attached (this);
	if (newParent != nullptr)
	{
		if (hasFlag (kWantsAncestorSize))
			registerAncestor (newParent, this, kAncestorSizeDependents, kWantsAncestorSize, kRelaysAncestorSize);
		if (hasFlag (kWantsAncestorMove))
			registerAncestor (newParent, this, kAncestorMoveDependents, kWantsAncestorMove, kRelaysAncestorMove);
	}
	return true;
}

bool UView::detached (UView* oldParent)
{
	setFlag (kAttached, false);
	forgetInTooltips (this);
	// The window is told while the parent link still exists, because getWindow needs it;
	// removeView clears the link after this call.
	if (UView* window = getWindow ())
		window->forgetView (this);
	for (const IPtr<UView>& child : heldViews (subviews))
		if (child->parent == this && child->isAttached ())
			child->detached (this);
	if (oldParent != nullptr)
	{
		// Needs the same parent that attached was given, since the entry to remove sits in that
		// parent's list.
		if (hasFlag (kWantsAncestorSize))
			unregisterAncestor (oldParent, this, kAncestorSizeDependents, kWantsAncestorSize, kRelaysAncestorSize);
		if (hasFlag (kWantsAncestorMove))
			unregisterAncestor (oldParent, this, kAncestorMoveDependents, kWantsAncestorMove, kRelaysAncestorMove);
	}
	return true;
}

//--- Window, scheme, input ---------------------------------------------------

UScheme* UView::getScheme () const
{
	return parent ? parent->getScheme () : UDelegatingScheme::current ();
}

UBrush* UView::getBackground () const
{
	if (parent != nullptr)
		return parent->getBackground ();
	UScheme* scheme = getScheme ();
	return scheme ? &scheme->getBrush (17) : nullptr;
}

int32 UView::getMouseButtons () const
{
	UWindow* window = getWindow ();
	// Leaving out this view itself keeps a window from asking itself without end.
	return window != nullptr && window != this ? window->getMouseButtons () : 0;
}

//--- Mouse input ---------------------------------------------------------------

namespace {

/** The buttons of the click being handled, as the UI controller recorded
 * them (1 left, 2 middle, 4 right or control-click); 0 without controller. */
int32 clickButtons ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getMouseDownButtons () : 0;
}

} // namespace

bool UView::onMouseDown (const UPoint& where)
{
	if (!isEnabled ())
		return false;
	return routeMouseDown (where, clickButtons ());
}

bool UView::routeMouseDown (const UPoint& where, int32 buttons)
{
	// A handler may change the tree: walk a copy and skip views that left.
	std::vector<UView*> candidates (subviews);
	// where is in this view's client coordinates. The topmost subview under it is offered the
	// click first, and the walk ends at the first that handles it.
	for (auto it = candidates.rbegin (); it != candidates.rend (); ++it)
	{
		UView* child = *it;
		if (child->parent != this || !child->isVisible () || !child->isEnabled () || !child->frame.contains (where))
			continue;
		// The handler may remove and release the child, so it is held until the round is over.
		auto keep = IPtr<UView>::share (child);
		UPoint local (where);
		child->parentToClient (local);
		// The focus is settled before the handler runs, and for a plain left click only; a right
		// click leaves it where it is.
		if (buttons == kLeftButton && child->wantsFocus ())
			focusOnClick (child, where);
		// A right click passes through a child without kOwnContextClicks: its onMouseDown is
		// skipped, but its subviews are still tried, so a deeper view with the flag can take the
		// click.
		const bool ownsRightClicks = buttons != kRightButton || child->hasFlag (kOwnContextClicks);
		bool handled = false;
		if (child->hitTest (local))
			handled = ownsRightClicks ? child->onMouseDown (local) : child->routeMouseDown (local, buttons);
		else if (ownsRightClicks)
		{
			// The point is in the frame but hitTest turned it down, as on a border, so the child
			// gets it in frame coordinates through a separate handler.
			UPoint frameLocal (where);
			child->parentToFrame (frameLocal);
			handled = child->onFrameMouseDown (frameLocal);
		}
		if (handled)
			return true;
	}
	return false;
}

void UView::focusOnClick (UView* child, const UPoint& where)
{
	UDesktop* desktop = UDesktop::instance ();
	UView* focus = desktop ? desktop->getFocusView () : nullptr;
	if (focus == child)
		return;
	if (focus != nullptr && focus->getWindow () == getWindow () && child->containsView (focus))
	{
		// A click into the focused descendant keeps the focus there.
		UPoint p (where);
		// The focused view may lie several levels below child, so the point goes through window
		// coordinates before it is compared with that view's frame moved to 0,0.
		localToWindow (p);
		focus->windowToFrame (p);
		if (URect (0, 0, focus->frame.getWidth (), focus->frame.getHeight ()).contains (p))
			return;
	}
	child->takeFocus ();
}

bool UView::onMouseUp (const UPoint& where)
{
	std::vector<UView*> candidates (subviews);
	for (auto it = candidates.rbegin (); it != candidates.rend (); ++it)
	{
		UView* child = *it;
		if (child->parent != this || !child->isVisible () || !child->isEnabled ())
			continue;
		UPoint local (where);
		child->parentToClient (local);
		// Unlike routeMouseDown this relies on hitTest without a test of the frame, so a subclass
		// whose hitTest reaches further can get the release.
		if (!child->hitTest (local))
			continue;
		auto keep = IPtr<UView>::share (child);
		if (child->onMouseUp (local))
			return true;
	}
	return false;
}

bool UView::hitTest (const UPoint& where) const
{
	// where is in client coordinates, so the rectangle starts at 0,0 whatever border the view has.
	return URect (0, 0, client.getWidth (), client.getHeight ()).contains (where);
}

bool UView::getMousePosition (UPoint& where) const
{
	UWindow* window = getWindow ();
	if (window == nullptr || window == this)
		return false;
	// A separate point takes the window's answer, so where stays as it was when there is none.
	UPoint p;
	if (!window->getMousePosition (p))
		return false;
	windowToLocal (p);
	where = p;
	return true;
}

void UView::becomeMouseView ()
{
	if (UView* window = getWindow ())
		window->setMouseView (this);
}

//--- Cursor ---------------------------------------------------------------------

bool UView::setCursorByName (const char8* name)
{
	return setCursor (UCursor::getCursor (name));
}

bool UView::setCursor (UCursor* cursor)
{
	UDesktop* desktop = UDesktop::instance ();
	if (desktop == nullptr)
		return false;
	// A request for the cursor already in place ends here as a success; null is passed on to the
	// desktop.
	if (cursor != nullptr && cursor == desktop->getCurrentCursor ())
		return true;
	return desktop->setCursor (cursor, this);
}

void UView::restoreCursor ()
{
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->setCursor (nullptr, nullptr);
}

//--- Keys and focus ---------------------------------------------------------------

bool UView::onKeyDown (const UKeyCode& key)
{
	// Handles the two page keys without modifiers. Other keys, and page keys with no scroll view
	// above, answer false and are left to the caller.
	if (key.modifiers != 0 || (key.virtualKey != kVKeyPageUp && key.virtualKey != kVKeyPageDown))
		return false;
	UView* scrollView = findScrollView (0x7FFFFFFF);
	if (scrollView == nullptr)
		return false;
	void* face = nullptr;
	if (scrollView->queryInterface (IScrollView::iid.toTUID (), &face) != kResultOk || face == nullptr)
		return false;
	// adopt takes over the reference that queryInterface handed out, so it is released on return.
	auto scroller = IPtr<IScrollView>::adopt (static_cast<IScrollView*> (face));
	return scroller->scrollByPage (key.virtualKey == kVKeyPageUp ? -2 : 2);
}

bool UView::hasFocus () const
{
	UWindow* window = getWindow ();
	// In a render window the window's initial focus view decides and the desktop is not asked.
	if (window != nullptr && window->getWindowType () == URenderWindow::kWindowType)
		return window->getInitialFocusView () == this;
	UDesktop* desktop = UDesktop::instance ();
	return desktop != nullptr && desktop->getFocusView () == this;
}

void UView::takeFocus ()
{
	// Without a desktop there is no focus to move, so the view is noted as the one its window
	// starts with.
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->focusView (this);
	else if (UView* window = getWindow ())
		window->setInitialFocusView (this);
}

void UView::drawFocus (bool focused)
{
	// The base view has no focus mark of its own: the nearest scroll view above draws it, and
	// without one nothing is drawn.
	if (UView* scrollView = findScrollView (0x7FFFFFFF))
		scrollView->drawFocus (focused);
}

void UView::listenToDesktop (bool on)
{
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->addListener (this, on);
}

//--- Ancestor notifications ----------------------------------------------------

CmLinkedList* UView::getDependents (const char8* key, bool create)
{
	// The list lives as an attribute under the key and is made on first demand. Its views are not
	// counted, so detached has to take them out before they can go.
	if (auto* list = static_cast<CmLinkedList*> (getObject (key, "CmLinkedList")))
		return list;
	if (!create)
		return nullptr;
	auto* list = new CmLinkedList; // borrows its views
	setAttributeObject (key, list, 1, kNotCopiedEntry);
	return list;
}

void UView::registerAncestor (UView* parent, UView* view, const char8* key, uint32 wants, uint32 relays)
{
	// Take R holding A, A holding B and B holding V, where V alone wants the notice. V goes into
	// B's list; B becomes a relay and goes into A's list; A becomes a relay and goes into R's
	// list. R has no parent, so the walk ends there without a flag. A later view under B stops at
	// B, which is linked already.
	CmLinkedList* list = parent->getDependents (key, true);
	if (!list->contains (view))
		list->append (view);
	// Plain ancestors between the view and the next interested one relay.
	for (UView* v = parent; !(v->flags & (wants | relays)) && v->parent != nullptr; v = v->parent)
	{
		v->flags |= relays;
		CmLinkedList* up = v->parent->getDependents (key, true);
		if (!up->contains (v))
			up->append (v);
	}
}

void UView::unregisterAncestor (UView* parent, UView* view, const char8* key, uint32 wants, uint32 relays)
{
	// Undoes the links from the bottom up. When a pure relay's list runs empty, its flag goes and
	// the next round takes it out of its own parent's list. The walk ends at a list that still has
	// entries, or at a view that is no pure relay, since its own link does not depend on this one.
	for (; parent != nullptr; view = parent, parent = parent->parent)
	{
		CmLinkedList* list = parent->getDependents (key, false);
		if (list != nullptr)
			list->removeObject (view);
		bool relayOnly = (parent->flags & relays) && !(parent->flags & wants);
		if ((list != nullptr && !list->isEmpty ()) || !relayOnly)
			return;
		parent->flags &= ~relays;
	}
}

namespace {

// Copies a dependents list with a reference per entry, so that a callback
// that changes the tree cannot pull a view away under the walk.
std::vector<IPtr<UView>> snapshot (CmLinkedList* list)
{
	std::vector<IPtr<UView>> views;
	if (list != nullptr)
		for (int32 i = 0; i < list->size (); i++)
			views.push_back (IPtr<UView>::share (static_cast<UView*> (list->at (i))));
	return views;
}

} // namespace

void UView::deliverAncestorSize ()
{
	for (auto& view : snapshot (getDependents (kAncestorSizeDependents, false)))
	{
		// A dependent hears the change first and then passes it down its own list. Relays get the
		// call too, though they did not ask for it themselves.
		view->ancestorSizeChanged ();
		view->deliverAncestorSize ();
	}
}

//--- View state ----------------------------------------------------------------

void UView::collectRemembered (std::vector<UView*>& out) const
{
	// Goes level by level, so shallower views come first. storeViewState and restoreViewState pair
	// entries with views by this order, so changing it would mismatch states already stored.
	std::vector<const UView*> level {this};
	while (!level.empty ())
	{
		std::vector<const UView*> next;
		for (const UView* v : level)
			for (UView* child : v->subviews)
			{
				if (child->hasFlag (kRemembered))
					out.push_back (child);
				next.push_back (child);
			}
		level.swap (next);
	}
}

bool UView::storeViewState (FAttributes& a)
{
	UPoint size (client.getWidth (), client.getHeight ());
	a.storeObject ("ClientSize", &size);
	URect frameRect (frame);
	a.storeObject ("FrameRect", &frameRect);
	std::vector<UView*> remembered;
	collectRemembered (remembered);
	for (UView* view : remembered)
	{
		auto* set = new FAttributes;
		view->storeAttributes (*set);
		// Serves as a check on restoring: a different depth shows that the tree was built
		// differently.
		set->setInt ("View Depth", view->getDepth ());
		a.addSubAttributes ("SubViews", set);
	}
	return true;
}

bool UView::restoreViewState (FAttributes& a)
{
	// The view takes its stored size while the subviews load, so that they meet the geometry their
	// states were stored with. At the end it returns to its present frame, and the layout carries
	// the subviews along.
	if (!a.hasAttribute ("FrameRect"))
		return false;
	URect target (frame);
	bool leaveAlone = true;
	if (a.hasAttribute ("ClientSize"))
	{
		UPoint stored;
		a.loadObject ("ClientSize", &stored);
		int32 dw = stored.x - client.getWidth ();
		int32 dh = stored.y - client.getHeight ();
		if (dw != 0 || dh != 0)
		{
			// Correcting the frame by the client's difference keeps the border: a stored width of
			// 300 against 280 now moves the right edge by 20.
			target.right += dw;
			target.bottom += dh;
			leaveAlone = false;
		}
	}
	else if (!(isOwnWindow () && !isShown ()))
	{
		// Without a client size the stored frame is used as it is; a window that is not shown
		// skips this and keeps its frame.
		a.loadObject ("FrameRect", &target);
		leaveAlone = false;
	}
	URect saved;
	bool restoreSaved = false;
	if (!leaveAlone && target.differs (frame))
	{
		saved = frame;
		restoreSaved = true;
		setFrame (target, false);
	}
	std::vector<UView*> remembered;
	collectRemembered (remembered);
	// Entries are matched by position, so a different number of views means that none is loaded.
	if (static_cast<int32> (remembered.size ()) == a.countList ("SubViews"))
	{
		a.resetList ("SubViews");
		for (UView* view : remembered)
		{
			IPtr<FAttributes> set = IPtr<FAttributes>::adopt (a.nextSubAttributes ("SubViews"));
			if (!set)
				break;
			int32 depth = 0;
			// An entry that does not fit ends the loading; views before it keep what they have
			// loaded.
			if (set->getInt32 ("View Depth", depth) && depth != view->getDepth ())
				break;
			view->loadAttributes (*set);
		}
	}
	// A view whose frame was empty before has nothing useful to return to and keeps the restored
	// one.
	if (restoreSaved && !saved.isEmpty ())
		setFrame (saved, false);
	return true;
}

//--- Drawing and invalidation ------------------------------------------------

void UView::paint (const URect& area)
{
	URect r (area);
	drawFrame (r);
	// area came in frame coordinates, while draw expects client coordinates. With a client area of
	// (2,2,98,48), an area of (0,0,50,50) is clipped to (2,2,50,48) and handed on as (0,0,48,46).
	clipTo (r, client);
	offsetRect (r, -client.left, -client.top);
	draw (r);
	// Comes after the content, so that a focus mark lies on top of it. An unfocused view gets the
	// call too, with false.
	if (wantsFocus ())
	{
		UWindow* window = getWindow ();
		drawFocus (window != nullptr && window->isViewFocused (this));
	}
}

void UView::draw (const URect& area)
{
	// A subview's drawing may change the list: walk a counted copy of the
	// children the area meets (a column of a thousand headers draws a few
	// dozen a page). One moved into the area meanwhile invalidated it and
	// draws with the next update.
	std::vector<IPtr<UView>> children;
	for (UView* child : subviews)
		if (const URect& f = child->frame;
		    f.left < area.right && area.left < f.right && f.top < area.bottom && area.top < f.bottom)
			children.push_back (IPtr<UView>::share (child));
	for (auto& child : children)
	{
		// A sibling drawn earlier in this walk may have removed or hidden the child.
		if (child->parent != this || !child->isShown ())
			continue;
		// The frame is read anew, as it may have changed since the copy was made. The clip is
		// built in this view's client coordinates, and the offset turns it into the child's frame
		// coordinates, which paint expects.
		const URect& f = child->frame;
		URect c (std::max (area.left, f.left), std::max (area.top, f.top), std::min (area.right, f.right),
		         std::min (area.bottom, f.bottom));
		if (c.isEmpty ())
			continue;
		offsetRect (c, -f.left, -f.top);
		child->paint (c);
	}
}

bool UView::invalidateRect (const URect& area)
{
	Placement placement;
	if (!findPlacement (placement))
		return false;
	return invalidateParts (placement, &area, 1);
}

bool UView::invalidateParts (const Placement& placement, const URect* parts, int32 count)
{
	// One placement serves any number of parts, so a caller with several areas climbs the tree
	// once. With visible (0,0,70,30) and offset 10,10, a part of (50,0,100,20) is clipped to
	// (50,0,70,20) and reaches the window as (60,10,80,30).
	if (placement.window == nullptr || placement.window == this)
		return false;
	bool any = false;
	for (int32 i = 0; i < count; i++)
	{
		URect r (parts[i]);
		clipTo (r, placement.visible);
		if (r.isEmpty ())
			continue;
		offsetRect (r, placement.offset.x, placement.offset.y);
		// The window is called before any is looked at, so an earlier success does not skip a
		// later part.
		any = placement.window->invalidateRect (r) || any;
	}
	return any;
}

namespace {
uint64 placementWalks = 0; ///< main thread only, as every view
} // namespace

uint64 UView::countPlacementWalks ()
{
	return placementWalks;
}

bool UView::findPlacement (Placement& out) const
{
	placementWalks++;
	// One walk up, where getWindow, isVisible, getVisibleRect,
	// getWindowOffset and isEnabled walked it a time each (a meter at every
	// level change, also one scrolled out of sight). The first window met
	// answers for itself and what lies above it (only windows override
	// those); the clip goes on to the tree's root, as getVisibleRect's.
	out = Placement ();
	const UView* window = nullptr;
	const bool shown = isShown ();
	bool enabled = !hasFlag (kDisabled);
	UPoint offset (frame.left + client.left, frame.top + client.top);
	Rect r (client);
	offsetRect (r, frame.left, frame.top);
	// sx and sy sum up the moves made to r on the way up, so that one step can bring it back.
	// Unlike offset they run on past the window to the root.
	int32 sx = 0, sy = 0;
	if (hasFlag (kWindowRoot))
		window = this;
	if (!shown || r.isEmpty ())
		return false;
	for (const UView* p = parent; p != nullptr; p = p->parent)
	{
		if (window == nullptr && p->hasFlag (kWindowRoot))
			window = p;
		if (window == nullptr)
		{
			// Below the window a hidden ancestor settles the matter; from the window upwards its
			// own isVisible is asked after the walk.
			if (!p->isShown ())
				return false;
			enabled = enabled && !p->hasFlag (kDisabled);
			offset.x += p->frame.left + p->client.left;
			offset.y += p->frame.top + p->client.top;
		}
		const URect& pc = p->getClientRect ();
		offsetRect (r, pc.left, pc.top);
		clipTo (r, pc);
		// Clipped away (a strip scrolled out of sight): nothing further up
		// can bring it back.
		if (r.isEmpty ())
			return false;
		const URect& pf = p->getFrame ();
		offsetRect (r, pf.left, pf.top);
		sx += pc.left + pf.left;
		sy += pc.top + pf.top;
	}
	if (window == nullptr || window == this || !window->isVisible ())
		return false;
	// Back into this view's client coordinates. A borderless view framed at (10,10,110,60) in a
	// parent with an 80 by 40 client area leaves (10,10,80,40) there and (0,0,70,30) here.
	offsetRect (r, -sx - (frame.left + client.left), -sy - (frame.top + client.top));
	if (r.isEmpty ())
		return false;
	// The walk left out the window's own share of the offset, which it adds to the sum here.
	window->getWindowOffset (offset);
	out.window = window->getWindow ();
	out.offset = offset;
	out.visible = r;
	out.enabled = enabled && window->isEnabled ();
	return out.window != nullptr;
}

bool UView::invalidate ()
{
	return invalidateRect (URect (0, 0, client.getWidth (), client.getHeight ()));
}

bool UView::invalidateFrame ()
{
	// Goes through the parent, because this view's own invalidateRect clips to the client area and
	// would lose the border.
	return parent != nullptr && parent->invalidateRect (frame);
}

bool UView::redrawRect (const URect& area)
{
	// A view out of sight has nothing to redraw, which counts as success.
	if (!isVisible ())
		return true;
	invalidateRect (area);
	// While updates are being collected the area is just marked, and no redraw is forced.
	if (!isCollectingUpdates ())
		if (UView* window = getWindow ())
			window->redraw ();
	return true;
}

bool UView::invalidateVisible ()
{
	URect visible;
	if (!getVisibleRect (visible))
		return true;
	return redrawRect (visible);
}

UBitmap* UView::createSnapshot (bool withFrame)
{
	UWindow* window = getWindow ();
	bool inWindow = isAttached () || window == this;
	if (window == nullptr)
	{
		if (inWindow || parent != nullptr)
			return nullptr;
		// Drawn through a temporary window that reaches the view's right and
		// bottom edges; the view leaves it again when it goes.
		auto renderWindow = IPtr<URenderWindow>::adopt (new URenderWindow (URect (0, 0, 1, 1)));
		// The temporary window's tree takes over one reference, so one is added for it.
		// removeAllViews gives it back; after a refused addView it must be released here.
		addRef ();
		if (!renderWindow->addView (this))
		{
			release ();
			return nullptr;
		}
		renderWindow->sizeToFit (0, 0);
		UBitmap* result = renderWindow->createSnapshot (true);
		renderWindow->removeAllViews ();
		return result;
	}

	URect r;
	if (window == this)
		r = URect (0, 0, client.getWidth (), client.getHeight ());
	else
	{
		r = withFrame ? frame : client;
		UPoint corner;
		if (inWindow)
		{
			// Gives the window position of the client area's corner; with the frame wanted, the
			// border is taken off to reach the frame's corner.
			getWindowOffset (corner);
			if (withFrame)
			{
				corner.x -= client.left;
				corner.y -= client.top;
			}
		}
		r.moveTo (corner);
	}
	// The bitmap starts at 0,0 and must reach r's far edges. A 100 by 50 view at 30,20 in its
	// window gives r as (30,20,130,70) and a 130 by 70 bitmap, from which r is cut out after the
	// window has drawn.
	if (r.right < 1 || r.bottom < 1)
		return nullptr;
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (r.right, r.bottom), 1));
	if (!bitmap->isValid ())
		return nullptr;
	if (inWindow)
	{
		{
			// Has a block of its own, so that this reference is given up before the bitmap is cut
			// or handed out.
			auto offscreen = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get (), window));
			if (window != this)
				offscreen->setClipRect (r);
			URect area (r);
			window->drawFrame (area);
			window->draw (area);
		}
		if (window == this)
			return bitmap.detach ();
		return bitmap->extract (r);
	}
	{
		// The view belongs to a window but is not attached, so it draws itself alone, with its own
		// corner at the bitmap's origin.
		auto offscreen = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get (), this));
		URect area (r);
		if (withFrame)
			drawFrame (area);
		draw (area);
	}
	// detach passes the reference to the caller, who has to release the bitmap.
	return bitmap.detach ();
}

//--- Geometry ------------------------------------------------------------

URect& UView::getClientSize (URect& out) const
{
	out = URect (0, 0, client.getWidth (), client.getHeight ());
	return out;
}

URect& UView::getFrameSize (URect& out) const
{
	out = URect (0, 0, frame.getWidth (), frame.getHeight ());
	return out;
}

void UView::updateClientRect ()
{
	// The base view has no border, so the client area starts at the frame's corner. The
	// conversions here still add client.left and client.top, which keeps them right for a client
	// area set further in.
	client = URect (0, 0, frame.getWidth (), frame.getHeight ());
}

void UView::getWindowOffset (UPoint& p) const
{
	// Adds to p instead of setting it, so callers that want the bare offset start from 0,0. The
	// sum takes in the borders of the views above as well as their frames.
	if (parent != nullptr)
		parent->getWindowOffset (p);
	p.x += frame.left + client.left;
	p.y += frame.top + client.top;
}

namespace {

// Clips r to the bounds; an inverted result collapses onto its left or top
// edge (empty, but still placed).
void clipTo (Rect& r, const Rect& bounds)
{
	r.left = std::max (r.left, bounds.left);
	r.top = std::max (r.top, bounds.top);
	r.right = std::min (r.right, bounds.right);
	r.bottom = std::min (r.bottom, bounds.bottom);
	// A rect from 100 to 120 clipped to bounds that end at 80 gets its right edge at 80, left of
	// its left edge; this puts it back to 100, with width 0.
	if (r.right < r.left)
		r.right = r.left;
	if (r.bottom < r.top)
		r.bottom = r.top;
}

void offsetRect (Rect& r, int32 dx, int32 dy)
{
	r.left += dx;
	r.right += dx;
	r.top += dy;
	r.bottom += dy;
}

// r in the parent's client coordinates of view: clipped by every
// ancestor's client area on the way up, then moved back.
void clipByAncestors (const UView* view, Rect& r)
{
	// In a round r moves into p's frame coordinates, is clipped to p's client area and moves on
	// into the client coordinates of p's parent. The sums allow the way back in one step.
	int32 sx = 0, sy = 0;
	for (const UView* p = view->getParent (); p != nullptr; p = p->getParent ())
	{
		const URect& pc = p->getClientRect ();
		offsetRect (r, pc.left, pc.top);
		clipTo (r, pc);
		const URect& pf = p->getFrame ();
		offsetRect (r, pf.left, pf.top);
		sx += pc.left + pf.left;
		sy += pc.top + pf.top;
	}
	offsetRect (r, -sx, -sy);
}

} // namespace

bool UView::getVisibleRect (URect& out) const
{
	Rect r (client);
	offsetRect (r, frame.left, frame.top);
	clipByAncestors (this, r);
	// From the parent's client coordinates into this view's own. out is filled in even when the
	// answer is false, and is then empty.
	offsetRect (r, -(frame.left + client.left), -(frame.top + client.top));
	out = r;
	return !out.isEmpty ();
}

bool UView::getVisibleFrameRect (URect& out) const
{
	// Starts from the whole frame, border included, and answers in frame coordinates, where
	// getVisibleRect deals with the client area.
	Rect r (frame);
	clipByAncestors (this, r);
	offsetRect (r, -frame.left, -frame.top);
	out = r;
	return !out.isEmpty ();
}

void UView::localToWindow (UPoint& p) const
{
	UPoint o;
	getWindowOffset (o);
	p.x += o.x;
	p.y += o.y;
}

void UView::windowToLocal (UPoint& p) const
{
	UPoint o;
	getWindowOffset (o);
	p.x -= o.x;
	p.y -= o.y;
}

void UView::frameToWindow (UPoint& p) const
{
	localToWindow (p);
	// p was treated as a client point above, but a frame point counts from the border's outer
	// corner: with a border of 2, frame x 5 is client x 3.
	p.x -= client.left;
	p.y -= client.top;
}

void UView::windowToFrame (UPoint& p) const
{
	windowToLocal (p);
	p.x += client.left;
	p.y += client.top;
}

void UView::clientToParent (UPoint& p) const
{
	p.x += frame.left + client.left;
	p.y += frame.top + client.top;
}

void UView::parentToClient (UPoint& p) const
{
	p.x -= frame.left + client.left;
	p.y -= frame.top + client.top;
}

void UView::frameToParent (UPoint& p) const
{
	p.x += frame.left;
	p.y += frame.top;
}

void UView::parentToFrame (UPoint& p) const
{
	p.x -= frame.left;
	p.y -= frame.top;
}

void UView::localToScreen (UPoint& p) const
{
	localToWindow (p);
	UWindow* window = getWindow ();
	// The window adds its place on the screen. A window that gets here itself is left out, as it
	// would call itself without end.
	if (window != nullptr && window != this)
		window->localToScreen (p);
}

void UView::screenToLocal (UPoint& p) const
{
	// Takes the client corner's screen position and subtracts it from p, which turns localToScreen
	// around.
	UPoint o;
	getWindowOffset (o);
	UWindow* window = getWindow ();
	if (window != nullptr && window != this)
		window->localToScreen (o);
	p.x -= o.x;
	p.y -= o.y;
}

void UView::frameToScreen (UPoint& p) const
{
	localToScreen (p);
	p.x -= client.left;
	p.y -= client.top;
}

void UView::screenToFrame (UPoint& p) const
{
	UPoint corner;
	frameToScreen (corner);
	p.x -= corner.x;
	p.y -= corner.y;
}

bool UView::setFrame (const URect& newFrame, bool invalidate)
{
	checkThread ();
	// growBy sets this lock while the parents grow, so that their layout cannot resize the view
	// before its own turn.
	if (hasFlag (kFrameLocked))
		return false;
	if (newFrame.equals (frame))
		return true;
	URect oldClient (client);
	bool sameCorner = newFrame.left == frame.left && newFrame.top == frame.top;
	if (parent != nullptr && invalidate)
	{
		if (sameCorner)
		{
			// Only the size changes: repaint the strips between the old and
			// the new right and bottom edges, widened by the old border so a
			// frame drawn along the old edge is wiped. An edge that stays
			// gives an empty strip, which is left out before widening.
			int32 L = frame.left, T = frame.top;
			int32 R = frame.right, B = frame.bottom;
			int32 r = newFrame.right, b = newFrame.bottom;
			// Widening (0,0,100,50) to (0,0,120,50) gives the strip (100,0,120,50), and without a
			// border its left edge then moves to 99. The strip has the old height when the view
			// narrows and the new one when it widens, since that is the frame it belongs to.
			URect vertical (std::min (R, r), T, std::max (R, r), R >= r ? B : b);
			if (!vertical.isEmpty ())
			{
				vertical.left -= frame.getWidth () - client.right + 1;
				parent->invalidateRect (vertical);
			}
			// Reaches just to the narrower width, because the corner beyond it belongs to the
			// vertical strip.
			URect horizontal (L, std::min (B, b), std::min (R, r), std::max (B, b));
			if (!horizontal.isEmpty ())
			{
				horizontal.top -= frame.getHeight () - client.bottom + 1;
				parent->invalidateRect (horizontal);
			}
		}
		else
		{
			parent->invalidateRect (frame);
			parent->invalidateRect (newFrame);
		}
	}
	// The order counts: the client area must fit the new frame before the layout compares it with
	// oldClient, and the subviews are placed before dependents hear of the change. A plain move
	// takes the same path with a size difference of 0.
	frame = newFrame;
	updateClientRect ();
	clientSizeChanged (oldClient);
	if (!sameCorner)
		moved ();
	deliverAncestorSize ();
	return true;
}

void UView::moved ()
{
	// The view (or one above the mouse view) moved under a resting mouse:
	// the mouse window checks the mouse again in a later pass.
	if (UDesktop* desktop = UDesktop::instance ())
		if (UWindow* mouseWindow = desktop->getMouseWindow ())
			if (UView* mouseView = mouseWindow->getMouseView ())
				if (mouseView == this || containsView (mouseView))
					mouseWindow->postMouseMove (mouseView);
	// Each dependent passes the call on down its own list from its moved.
	for (auto& view : snapshot (getDependents (kAncestorMoveDependents, false)))
		view->moved ();
	notifyChanged (kMoved);
}

void UView::clientSizeChanged (const URect& oldClient)
{
	layoutChildren (oldClient);
	notifyChanged (kClientSizeChanged);
}

void UView::layoutChildren (const URect& oldClient)
{
	// The subviews stay where they are, and the difference is not kept for a later layout.
	if (hasFlag (kLayoutSuspended))
		return;
	int32 dx = client.getWidth () - oldClient.getWidth ();
	int32 dy = client.getHeight () - oldClient.getHeight ();
	// A subview's setFrame may change the list (a subclass hiding or removing
	// views while it lays itself out): walk a counted copy.
	std::vector<UView*> children (subviews);
	for (UView* child : children)
		child->addRef ();
	for (UView* child : children)
	{
		if (child->parent != this)
			continue;
		if (hasFlag (kLayoutShownOnly) && !child->isShown ())
			continue;
		applySizeMode (child, dx, dy);
	}
	for (UView* child : children)
		child->release ();
}

void UView::applySizeMode (UView* child, int32 dx, int32 dy)
{
	uint32 mode = child->flags;
	if ((mode & (kNotifyAlways | kSizeModeMask)) == 0)
		return;
	URect r (child->frame);
	// With dx 20, a child at 10 to 50 attached on the right alone moves to 30 to 70, and one
	// attached on both sides stretches to 10 to 70. Without the right flag it stays as it is.
	if (mode & kAttachRight)
	{
		r.right += dx;
		if (!(mode & kAttachLeft))
			r.left += dx;
	}
	if (mode & kAttachBottom)
	{
		r.bottom += dy;
		if (!(mode & kAttachTop))
			r.top += dy;
	}
	// setFrame ends early for an unchanged frame, so a child with kNotifyAlways is told directly,
	// with its present client area as the old one.
	if (r.differs (child->frame))
		child->setFrame (r, child->isShown ());
	else if (mode & kNotifyAlways)
		child->clientSizeChanged (child->client);
}

bool UView::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	return child != nullptr && child->setFrame (newFrame, invalidate);
}

bool UView::constrainSize (URect& proposed)
{
	int32 dw = proposed.getWidth () - client.getWidth ();
	int32 dh = proposed.getHeight () - client.getHeight ();
	bool accepted = true;
	for (UView* child : subviews)
	{
		uint32 mode = child->flags & kSizeModeMask;
		if (mode == 0)
			continue;
		// Just a child attached at two opposite sides changes its size along with this view, so
		// the others have no say.
		URect asked (child->client);
		if ((mode & (kAttachLeft | kAttachRight)) == (kAttachLeft | kAttachRight))
			asked.right += dw;
		if ((mode & (kAttachTop | kAttachBottom)) == (kAttachTop | kAttachBottom))
			asked.bottom += dh;
		if (asked.equals (child->client))
			continue;
		URect answer (asked);
		if (!child->constrainSize (answer))
		{
			// What the child refuses comes off the proposal: asked for a width of 120 and
			// answering 110, it takes 10 from proposed.right.
			proposed.right += answer.getWidth () - asked.getWidth ();
			proposed.bottom += answer.getHeight () - asked.getHeight ();
			accepted = false;
		}
	}
	return accepted;
}

void UView::sizeToFit (int32 marginX, int32 marginY)
{
	checkThread ();
	URect u;
	bool any = false;
	for (UView* child : subviews)
		if (child->isShown () && !child->frame.isEmpty ())
		{
			u.unite (child->frame);
			any = true;
		}
	if (!any)
		return;
	// In 64 bits, held at the coordinate range's ends: children far out (a
	// skin's coordinates at their limit) make the widest frame, not a wrap.
	auto edge = [] (int64 value) { return int32 (std::clamp<int64> (value, INT32_MIN, INT32_MAX)); };
	URect r (frame);
	// The present client size is replaced by the children's far edge plus the margin, which keeps
	// the border. Likewise for the width: a borderless frame from 10 to 110 with children reaching
	// 150 and a margin of 5 ends at 110 + 150 + 5 - 100 = 165. A negative margin leaves its
	// direction alone.
	if (marginY >= 0)
		r.bottom = edge (int64 (frame.bottom) + u.bottom + marginY - (int64 (client.bottom) - client.top));
	if (marginX >= 0)
		r.right = edge (int64 (frame.right) + u.right + marginX - (int64 (client.right) - client.left));
	if (r.equals (frame))
		return;
	bool wasSuspended = hasFlag (kLayoutSuspended);
	// The new size is derived from where the children are, so they must not move with it; attached
	// to the far edges, they would.
	setFlag (kLayoutSuspended, true);
	if (parent != nullptr)
		parent->setChildFrame (this, r, isVisible ());
	else
		setFrame (r, false);
	setFlag (kLayoutSuspended, wasSuspended);
}

void UView::growBy (int32& dx, int32& dy)
{
	checkThread ();
	// dx and dy go in as the wish and come back as what was reached. A barrier ends the climb with
	// the wish unchanged, so the views below it grow by the full amount.
	if (hasFlag (kSizeBarrier))
		return;
	if (parent != nullptr)
	{
		// The parent's growth lays out its subviews. The lock keeps this view out of that, since
		// it grows by the reached amount itself just after.
		setFlag (kFrameLocked, true);
		parent->growBy (dx, dy);
		setFlag (kFrameLocked, false);
		URect r (frame);
		r.right += dx;
		r.bottom += dy;
		setFrame (r, true);
	}
	else
	{
		URect old (frame);
		URect r (frame);
		r.right += dx;
		r.bottom += dy;
		setFrame (r, true);
		// The root's setFrame may not reach the wish, so the difference is measured: a wish of 50
		// that brings 30 makes the views below grow by 30.
		dx = frame.getWidth () - old.getWidth ();
		dy = frame.getHeight () - old.getHeight ();
	}
}

void UView::resizeWithAncestors (URect& wanted, bool suspendLayout)
{
	int32 dx = wanted.getWidth () - frame.getWidth ();
	int32 dy = wanted.getHeight () - frame.getHeight ();
	bool wasSuspended = hasFlag (kLayoutSuspended);
	if (suspendLayout)
		setFlag (kLayoutSuspended, true);
	growBy (dx, dy);
	if (suspendLayout)
		setFlag (kLayoutSuspended, wasSuspended);
	// wanted keeps its corner and comes back with the size that was really reached.
	wanted.right = wanted.left + frame.getWidth ();
	wanted.bottom = wanted.top + frame.getHeight ();
}

//--- Drawing devices -----------------------------------------------------

UDrawDevice* UView::getDrawDevice (UPoint& offset)
{
	// The caller gets a reference and has to release it. offset gathers this view's place inside
	// the view that holds the device; the holder's own place is not added.
	if (drawDevice)
	{
		drawDevice->addRef ();
		return drawDevice;
	}
	if (!parent)
		return nullptr;
	offset.x += frame.left + client.left;
	offset.y += frame.top + client.top;
	return parent->getDrawDevice (offset);
}

void UView::setDrawDevice (UDrawDevice* device)
{
	// The new device is counted before the old one is released, so setting the same device again
	// cannot drop its last reference.
	if (device)
		device->addRef ();
	UDrawDevice* old = std::exchange (drawDevice, device);
	bool oldCounted = std::exchange (drawDeviceCounted, device != nullptr);
	if (old && oldCounted)
		old->release ();
}

void UView::redirectDrawing (UDrawDevice* device, bool on)
{
	// The device is only borrowed and must stay alive until the redirection ends.
	// drawDeviceCounted records the kind, so that a later change releases a counted device and
	// leaves a borrowed one alone.
	UDrawDevice* old = std::exchange (drawDevice, on ? device : nullptr);
	bool oldCounted = std::exchange (drawDeviceCounted, false);
	if (old && oldCounted)
		old->release ();
}

//--- Stacks of subviews ------------------------------------------------------

void UView::collectStack (UView* view, int32 stackFlags, std::vector<UView*>& out, bool& intersects) const
{
	bool vertical = (stackFlags & kVerticalStack) != 0;
	bool after = (stackFlags & kAfterGivesWay) != 0;
	const URect& v = view->frame;
	intersects = false;
	for (UView* sibling : subviews)
	{
		if (sibling == view)
			continue;
		const URect& f = sibling->frame;
		// Overlap is looked for in all the siblings, including those that the direction rules out
		// below.
		if (f.overlapWidth (v) > 0 && f.overlapHeight (v) > 0)
			intersects = true;
		if (vertical ? !f.overlapsHorizontally (v) : !f.overlapsVertically (v))
			continue;
		// The key: the near edge of the sibling, nearest first.
		int32 key;
		if (after)
		{
			key = vertical ? f.top : f.left;
			if (key < (vertical ? v.top : v.left))
				continue;
		}
		else
		{
			// Negated, so that one ascending order puts the nearest first in both directions:
			// bottom edges at 90 and 40 give the keys -90 and -40, and 90 comes first.
			key = -(vertical ? f.bottom : f.right);
			if (-key > (vertical ? v.bottom : v.right))
				continue;
		}
		auto keyOf = [&] (UView* s) {
			return after ? (vertical ? s->frame.top : s->frame.left) : -(vertical ? s->frame.bottom : s->frame.right);
		};
		// Equal keys keep their order: the newcomer goes behind them.
		auto at = std::upper_bound (out.begin (), out.end (), key,
		                            [&] (int32 k, UView* s) { return k < keyOf (s); });
		out.insert (at, sibling);
	}
}

void UView::shiftStack (std::vector<UView*>& siblings, int32 shift, int32 stackFlags)
{
	bool vertical = (stackFlags & kVerticalStack) != 0;
	bool after = (stackFlags & kAfterGivesWay) != 0;
	uint32 stretchBits = vertical ? (kAttachTop | kAttachBottom) : (kAttachLeft | kAttachRight);
	// The size is read anew in each round, because a stretching sibling shortens the list behind
	// itself.
	for (size_t i = 0; i < siblings.size (); i++)
	{
		UView* sibling = siblings[i];
		URect r (sibling->frame);
		if ((sibling->flags & stretchBits) == stretchBits)
		{
			// A stretching sibling absorbs the shift: only its near edge
			// moves, and what lies beyond its far edge stays.
			int32& nearEdge = after ? (vertical ? r.top : r.left) : (vertical ? r.bottom : r.right);
			// The reference changes r itself. With a shift of 30 to the right, a stretching
			// sibling from 100 to 200 becomes 130 to 200, and siblings that start at 200 or later
			// are dropped from the list.
			nearEdge += shift;
			int32 farEdge = after ? (vertical ? r.bottom : r.right) : (vertical ? r.top : r.left);
			auto beyond = [&] (UView* s) {
				return after ? (vertical ? s->frame.top : s->frame.left) >= farEdge
				             : (vertical ? s->frame.bottom : s->frame.right) <= farEdge;
			};
			siblings.erase (std::remove_if (siblings.begin () + static_cast<std::ptrdiff_t> (i) + 1, siblings.end (), beyond),
			                siblings.end ());
		}
		else if (vertical)
		{
			r.top += shift;
			r.bottom += shift;
		}
		else
		{
			r.left += shift;
			r.right += shift;
		}
		setChildFrame (sibling, r, true);
	}
}

void UView::insertViewMakingRoom (UView* view, int32 gap, int32 stackFlags)
{
	checkThread ();
	if (view == nullptr)
		return;
	if (subviews.empty ())
	{
		addView (view);
		return;
	}
	std::vector<UView*> siblings;
	bool intersects = false;
	collectStack (view, stackFlags, siblings, intersects);
	// Siblings give way just when the new view would overlap one; in free space they stay where
	// they are.
	if (intersects)
	{
		bool vertical = (stackFlags & kVerticalStack) != 0;
		// A vertical stack with a view 20 high and a gap of 4 moves by 24: downwards when the
		// siblings after give way, upwards when those before do.
		int32 extent = (vertical ? view->frame.getHeight () : view->frame.getWidth ()) + gap;
		shiftStack (siblings, (stackFlags & kAfterGivesWay) ? extent : -extent, stackFlags);
	}
	addView (view);
}

void UView::removeViewClosingGap (UView* view, int32 stackFlags)
{
	checkThread ();
	if (view == nullptr || view->parent != this)
		return;
	std::vector<UView*> siblings;
	bool intersects = false;
	collectStack (view, stackFlags, siblings, intersects);
	if (!siblings.empty ())
	{
		bool vertical = (stackFlags & kVerticalStack) != 0;
		const URect& v = view->frame;
		const URect& first = siblings.front ()->frame;
		// The nearest sibling takes the removed view's edge, so a gap between them closes too.
		// With the view's top at 20 and the next top at 50 the shift is -30; with bottoms at 100
		// and 60 for a sibling before it, the shift is 40.
		int32 shift = (stackFlags & kAfterGivesWay) ? -(vertical ? first.top - v.top : first.left - v.left)
		                                             : (vertical ? v.bottom - first.bottom : v.right - first.right);
		shiftStack (siblings, shift, stackFlags);
	}
	// The view is not released, so its reference goes back to the caller.
	removeView (view);
}

//--- Scrolling into view -------------------------------------------------------

bool UView::makeRectVisible (const URect& local, int32 mode)
{
	int32 level = 0;
	for (UView* v = parent; v != nullptr; v = v->parent)
	{
		level++;
		void* face = nullptr;
		if (v->queryInterface (IScrollView::iid.toTUID (), &face) != kResultOk || face == nullptr)
			continue;
		auto scroller = IPtr<IScrollView>::adopt (static_cast<IScrollView*> (face));
		// The scroll view is the parent or grandparent, so local is already in the coordinates of
		// the view being scrolled. From deeper down the rect climbs one parent at a time until
		// that holds.
		if (level <= 2)
			return scroller->makeVisible (local, mode);
		URect inParent (local);
		offsetRect (inParent, frame.left + client.left, frame.top + client.top);
		return parent->makeRectVisible (inParent, mode);
	}
	return false;
}

bool UView::makePointVisible (const UPoint& local, int32 mode)
{
	return makeRectVisible (URect (local.x, local.y, local.x, local.y), mode);
}

bool UView::scrollToPosition (const UPoint& windowPos)
{
	auto* scrollView = static_cast<UScrollView*> (findScrollView (3));
	// The search covers three ancestors and goes by class, which is what allows the cast above.
	if (!scrollView)
		return false;
	UPoint o;
	getWindowOffset (o);
	auto follow = [] (UValue* value, int32 step, int32 at, int32 wanted) {
		int32 v = value->getValue ();
		// Works in steps or in plain units. At value 5 with step 10, a view at 40 that should be
		// at 20 gives (50 + 40 - 20) / 10 = 7; without a step it gives 5 + 40 - 20 = 25.
		value->setValueAndNotify (step > 0 ? (v * step + at - wanted) / step : v + at - wanted);
	};
	bool result = false;
	// A negative coordinate leaves its axis alone, as does a view already in place or a missing
	// scroll value.
	if (windowPos.y >= 0 && windowPos.y != o.y && scrollView->getVerticalValue ())
	{
		follow (scrollView->getVerticalValue (), scrollView->getVerticalStep (), o.y, windowPos.y);
		result = true;
	}
	if (windowPos.x >= 0 && windowPos.x != o.x && scrollView->getHorizontalValue ())
	{
		follow (scrollView->getHorizontalValue (), scrollView->getHorizontalStep (), o.x, windowPos.x);
		result = true;
	}
	return result;
}
