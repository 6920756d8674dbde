/*
 * Shows a target view through a clipping container and moves it by two scroll values. Wheel,
 * middle-button drag, line and page commands only change a value; the value then notifies
 * updateFrom, which turns it into a pixel offset and shifts the target's frame the opposite way.
 * In the other direction, a new size of target or container goes through updateScrollBars, which
 * may add or remove bars, to updateRange, which refits the values. The last pixel offsets are
 * shared by both paths: they tell what movement is still to be done. Room for bars follows the
 * style bits, even when no bar could be made.
 */
#include "ui/views/uscrollview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformwindow.h"
#include "values/uscrollvalue.h"

#include <algorithm>

DEFINE_FCLASS (UScrollClient, &UView::metaClass, 1);
// The view has two FUnknown bases: the factory hands out the FObject face.
MetaClass UScrollView::metaClass (
    "UScrollView", [] () -> FUnknown* { return static_cast<FObject*> (new UScrollView); }, nullptr,
    &UView::metaClass, 1);

namespace {

// Numbers by which the scheme is asked for sizes, a brush and a kind of control; they have to
// agree with the scheme's own numbering.
constexpr int32 kScrollBarWidthIndex = 6;
constexpr int32 kColumnHeaderHeightIndex = 15;
constexpr int32 kWorkAreaBrush = 22;
constexpr int32 kScrollBarKind = 4;

// Line step, page step and page size exist only on a UScrollValue, so this check comes before such
// a cast. Null gives false.
bool isScrollValue (UValue* value)
{
	return value && value->isTypeOf ("UScrollValue", true);
}

} // namespace

//------------------------------------------------------------------------
// UScrollClient
//------------------------------------------------------------------------

UScrollClient::UScrollClient (const URect& size) : UView (size)
{
	if (UScheme* scheme = getScheme ())
		background = scheme->getBrush (kWorkAreaBrush);
}

// Null while the container has no parent or sits in some other view; the callers then work as if
// no style bit were set.
UScrollView* UScrollClient::getScrollView () const
{
	return parent && parent->isTypeOf ("UScrollView", true) ? static_cast<UScrollView*> (parent) : nullptr;
}

// Passes on only a context menu whose base view is this container, that is, a click on the ground
// beside the target. Other messages reach the target through UScrollView::handleMessage.
int32 UScrollClient::handleMessage (FMessage* message)
{
	if (message && message->hasId ("ContextMenu") && message->getCmObject ("BaseView") == this)
		if (UView* target = getTarget ())
			return target->handleMessage (message);
	return 0;
}

void UScrollClient::draw (const URect& area)
{
	// Three cases: with kTransparentContent only the ground around the target is painted, with
	// kTransparent alone nothing is, and otherwise the whole area is filled.
	UScrollView* scrollView = getScrollView ();
	uint64 style = scrollView ? scrollView->getStyle () : 0;
	if (style & UScrollView::kTransparentContent)
	{
		// The strips that the target leaves uncovered, both rectangles in
		// this view's own coordinates.
		UDrawPort port (this);
		port.setBrush (background);
		URect f (0, 0, getWidth (), getHeight ());
		UView* target = getTarget ();
		if (!target)
			port.drawRect (f);
		else
		{
			// In a container of 200 x 100 a target at (-30, 0, 150, 80) leaves a strip from 150 to
			// 200 on the right and one from 80 to 100 at the bottom. Strips overlap in the
			// corners, which does no harm with one brush.
			const URect& t = target->getFrame ();
			if (t.left > f.left)
				port.drawRect (URect (f.left, f.top, t.left, f.bottom));
			if (t.top > f.top)
				port.drawRect (URect (f.left, f.top, f.right, t.top));
			if (f.right > t.right)
				port.drawRect (URect (t.right, f.top, f.right, f.bottom));
			if (f.bottom > t.bottom)
				port.drawRect (URect (f.left, t.bottom, f.right, f.bottom));
		}
	}
	else if (!(style & UScrollView::kTransparent))
	{
		UDrawPort port (this);
		port.setBrush (background);
		port.drawRect (area);
	}
	// Comes after the ground, so that what the base class draws is not painted over.
	UView::draw (area);
}

void UScrollClient::clientSizeChanged (const URect& oldClient)
{
	// The target hears of the new size first and may react by itself; the style bits that tie its
	// size to the container are applied after that.
	if (UView* target = getTarget ())
	{
		auto message = adoptPtr (new FMessage ("UpdateSize"));
		message->setObject ("OldSize", new URect (oldClient), true);
		message->setObject ("NewSize", new URect (client), true);
		target->handleMessage (message.get ());
		UScrollView* scrollView = getScrollView ();
		uint64 style = scrollView ? scrollView->getStyle () : 0;
		// Handling the message can have moved the target to another parent, so the parent is
		// checked before its frame is touched.
		if (target->getParent () == this && (style & (UScrollView::kAdjustTargetHeight | UScrollView::kAdjustTargetWidth)))
		{
			URect r (target->getFrame ());
			if (style & UScrollView::kAdjustTargetHeight)
				r.bottom = r.top + getHeight ();
			else
				r.right = r.left + getWidth ();
			target->setFrame (r, true);
		}
	}
	UView::clientSizeChanged (oldClient);
}

bool UScrollClient::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	// The base class sets the frame first, because updateScrollBars measures the target's new
	// size. Other children do not influence the bars.
	bool result = UView::setChildFrame (child, newFrame, invalidate);
	if (child != nullptr && child == getTarget ())
		if (UScrollView* scrollView = getScrollView ())
			scrollView->updateScrollBars ();
	return result;
}

//------------------------------------------------------------------------
// UScrollView: construction and parts
//------------------------------------------------------------------------

UScrollView::UScrollView () = default;

UScrollView::UScrollView (const URect& size, uint64 style, UView* newTarget, int32 titleHeight)
: UView (size), style (style), titleHeight (titleHeight)
{
	// The parameter hides the member of the same name, hence the explicit this.
	if (titleHeight == -1)
		this->titleHeight = UDelegatingScheme::current ()->getSize (kColumnHeaderHeightIndex);
	if (newTarget)
	{
		// A width or height of -1 takes the target's size plus the room of the bar across that
		// axis: a target 300 wide with a vertical bar of 16 gives a frame 316 wide.
		int32 s = scrollBarWidth ();
		if (size.getWidth () == -1)
			frame.right = frame.left + newTarget->getFrame ().getWidth () + ((style & kVScroll) ? s : 0);
		if (size.getHeight () == -1)
			frame.bottom = frame.top + newTarget->getFrame ().getHeight () + ((style & kHScroll) ? s : 0);
	}
	// Has to come before buildParts, which lays out the container and the bars by the size of the
	// client rectangle.
	updateClientRect ();
	buildParts (newTarget);
}

UScrollView::UScrollView (const UScrollView& other)
: UView (other),
  style (other.style),
  titleHeight (other.titleHeight),
  neighbourSpace (other.neighbourSpace),
  horizontalStep (other.horizontalStep),
  verticalStep (other.verticalStep),
  horizontalWheelStep (other.horizontalWheelStep),
  verticalWheelStep (other.verticalWheelStep),
  horizontalLineStep (other.horizontalLineStep),
  verticalLineStep (other.verticalLineStep)
{
	// The copy takes over settings only. It builds a container, values and bars of its own and
	// starts without a target, so scrolling one view does not move the other.
	updateClientRect ();
	buildParts (nullptr);
}

// The order matters: the container must exist before the bars and ranges are worked out, and the
// values before createBar, which hands them to the bars. Each new value's creation reference
// belongs to this view and is released in bindValue or the destructor.
void UScrollView::buildParts (UView* newTarget)
{
	URect r;
	getContainerRect (r);
	container = new UScrollClient (r);
	container->setSizeMode (kSizeModeMask);
	if (newTarget)
		container->addView (newTarget);
	addView (container);
	horizontalValue = new UScrollValue;
	horizontalValue->addDependent (this);
	verticalValue = new UScrollValue;
	verticalValue->addDependent (this);
	if (style & kHScroll)
		createBar (false);
	if (style & kVScroll)
		createBar (true);
	updateScrollBars ();
}

UScrollView::~UScrollView ()
{
	// Animations and values can outlive the view. Both are cut off here, the dependency before the
	// reference, so that neither calls into a destroyed object.
	UAnimator::removeAnimations (this);
	for (UValue* value : {horizontalValue, verticalValue})
		if (value)
		{
			value->removeDependent (this);
			value->release ();
		}
}

tresult UScrollView::queryInterface (const TUID _iid, void** obj)
{
	if (IScrollView::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IScrollView*> (this);
		return kResultOk;
	}
	return UView::queryInterface (_iid, obj);
}

// Zero without a scheme, so the geometry then reserves no room for bars.
int32 UScrollView::scrollBarWidth () const
{
	UScheme* scheme = getScheme ();
	return scheme ? scheme->getSize (kScrollBarWidthIndex) : 0;
}

// Title and gap have separate bits: a title height of 20 gives 20, with the gap 22, and the gap
// alone gives 2.
int32 UScrollView::titleStrip () const
{
	return ((style & kTitle) ? titleHeight : 0) + ((style & kTitleGap) ? 2 : 0);
}

bool UScrollView::setClientView (UView* newTarget)
{
	if (!container)
		return false;
	// The old target is released only when the container really gave it up. Passing the current
	// target again leaves it where it is.
	if (UView* old = getClientView ())
		if (old != newTarget && container->removeView (old))
			old->release ();
	// -1 means that no offset has been applied yet. The next updateFrom then compares the new
	// target's frame with the values, and updateRange does not try to correct a position never
	// set.
	lastHorizontalOffset = lastVerticalOffset = -1;
	if (newTarget && newTarget->getParent () != container)
		container->insertView (0, newTarget);
	updateScrollBars ();
	return true;
}

bool UScrollView::setTitleView (UView* view)
{
	// On false the view has not been taken over and stays the caller's concern.
	if (!(style & kTitle))
		return false;
	if (titleView && removeView (titleView))
		titleView->release ();
	titleView = view;
	if (view)
		addView (view);
	return true;
}

// The container and the vertical bar both start below the title strip, so both are placed again;
// the horizontal bar does not depend on it.
void UScrollView::setTitleHeight (int32 height)
{
	titleHeight = height;
	placeContainer ();
	updateScrollBars ();
	placeBar (true, false);
}

void UScrollView::placeContainer ()
{
	if (!container)
		return;
	URect r;
	getContainerRect (r);
	container->setFrame (r, true);
}

//------------------------------------------------------------------------
// Values
//------------------------------------------------------------------------

void UScrollView::bindValue (UValue*& slot, UValue* value, bool vertical)
{
	if (value == slot)
		return;
	// The slot is emptied before the old value is let go, so a message it sends meanwhile matches
	// no held value in updateFrom.
	if (UValue* old = std::exchange (slot, nullptr))
	{
		old->removeDependent (this);
		old->release ();
	}
	if (value)
	{
		// The view takes its own reference; the caller keeps the one it has.
		value->addRef ();
		value->addDependent (this);
	}
	slot = value;
	// The bar has to show and change the same value as the view, also when that value is null.
	if (UView* bar = vertical ? verticalBar : horizontalBar)
		if (bar->isTypeOf ("UControl", true))
			static_cast<UControl*> (bar)->setValue (value);
	updateScrollBars ();
}

void UScrollView::setHorizontalValue (UValue* value)
{
	bindValue (horizontalValue, value, false);
}

void UScrollView::setVerticalValue (UValue* value)
{
	bindValue (verticalValue, value, true);
}

int32 UScrollView::getHorizontalPosition () const
{
	return horizontalValue ? horizontalValue->getValue () : 0;
}

int32 UScrollView::getVerticalPosition () const
{
	return verticalValue ? verticalValue->getValue () : 0;
}

void UScrollView::setHorizontalPosition (int32 position)
{
	if (horizontalValue)
		horizontalValue->setValue (position);
}

void UScrollView::setVerticalPosition (int32 position)
{
	if (verticalValue)
		verticalValue->setValue (position);
}

bool UScrollView::setScrollStep (int32 horizontal, int32 vertical)
{
	// With a step above zero the value counts steps of that many pixels; with zero or less it
	// counts pixels. The ranges change their unit too and are refitted at once.
	horizontalStep = horizontal;
	verticalStep = vertical;
	updateScrollBars ();
	return true;
}

void UScrollView::setWheelStep (int32 horizontal, int32 vertical)
{
	// Nothing to refit: handleWheel reads these at the next turn of the wheel.
	horizontalWheelStep = horizontal;
	verticalWheelStep = vertical;
}

void UScrollView::setLineStep (int32 horizontal, int32 vertical)
{
	horizontalLineStep = horizontal;
	verticalLineStep = vertical;
	// The line step is stored in the scroll value by updateRange, so it takes effect only through
	// this call.
	updateRanges ();
}

// Turns a value into the distance, in pixels, by which the target is shifted.
int32 UScrollView::pixelOffset (bool vertical) const
{
	UValue* value = vertical ? verticalValue : horizontalValue;
	int32 step = vertical ? verticalStep : horizontalStep;
	int32 v = value ? value->getValue () : 0;
	if (step <= 0)
		return v;
	// The last step stops at the target's end: a target that is no whole
	// number of steps longer than the container would otherwise show empty
	// ground past its last pixels there.
	int32 offset = v * step;
	if (UView* target = getClientView ())
	{
		const int32 total = vertical ? target->getFrame ().getHeight () : target->getFrame ().getWidth ();
		const int32 visible = vertical ? container->getFrame ().getHeight () : container->getFrame ().getWidth ();
		// With a target of 240, a container of 100 and a step of 30, value 5 would mean 150 but
		// stops at 140, where the last pixel shows. A target smaller than the container gives 0.
		offset = std::min (offset, std::max (total - visible, 0));
	}
	return offset;
}

//------------------------------------------------------------------------
// Geometry
//------------------------------------------------------------------------

void UScrollView::getContainerRect (URect& r)
{
	// A view of 300 x 200 with both bars 16 wide and a title strip of 20 gives (0, 20, 284, 184).
	int32 s = scrollBarWidth ();
	r = URect (0, titleStrip (), getWidth () - ((style & kVScroll) ? s : 0), getHeight () - ((style & kHScroll) ? s : 0));
}

bool UScrollView::getContainerFrame (URect& r) const
{
	if (!container)
		return false;
	const URect& f = container->getFrame ();
	r = URect (f.left, f.top, f.left + container->getWidth (), f.top + container->getHeight ());
	return true;
}

int32 UScrollView::getVisibleWidth () const
{
	return container ? container->getFrame ().getWidth () : 0;
}

int32 UScrollView::getVisibleHeight () const
{
	return container ? container->getFrame ().getHeight () : 0;
}

// Finds out whether the view's lower right corner lies in the window's size grip, so that a single
// bar leaves that square free. In a window of 400 x 300 with bars of 16, a corner at (400, 300)
// counts and one at (384, 300) does not. Both bar rectangles refresh the result, since the view
// may have moved within the window, and drawFrame reads it.
void UScrollView::updateCornerReservation ()
{
	cornerReserved = false;
	UWindow* window = getWindow ();
	if (!window || window == static_cast<UView*> (this) || !window->hasStyle (UWindow::kSizable) ||
	    !window->hasStyle (UWindow::kSizeGrip))
		return;
	int32 s = scrollBarWidth ();
	UPoint corner (getWidth (), getHeight ());
	localToWindow (corner);
	cornerReserved = corner.x > window->getWidth () - s && corner.y > window->getHeight () - s;
}

void UScrollView::getHorizontalBarRect (URect& r)
{
	updateCornerReservation ();
	int32 s = scrollBarWidth ();
	int32 w = getWidth (), h = getHeight ();
	r = URect (0, h - s, ((style & kVScroll) || cornerReserved) ? w - s : w, h);
	// Neighbour space of 0 or -1 reserves nothing. In a width of 300 with a vertical bar of 16 and
	// 40 reserved on the left, the bar runs from 40 to 284.
	if (neighbourSpace.right >= 1)
		r.right -= neighbourSpace.right;
	if (neighbourSpace.left >= 1)
		r.left += neighbourSpace.left;
}

void UScrollView::getVerticalBarRect (URect& r)
{
	updateCornerReservation ();
	int32 s = scrollBarWidth ();
	int32 w = getWidth (), h = getHeight ();
	r = URect (w - s, titleStrip (), w, ((style & kHScroll) || cornerReserved) ? h - s : h);
	if (neighbourSpace.bottom >= 1)
		r.bottom -= neighbourSpace.bottom;
	if (neighbourSpace.top >= 1)
		r.top += neighbourSpace.top;
}

void UScrollView::placeHorizontalBar ()
{
	placeBar (false, false);
}

void UScrollView::placeVerticalBar ()
{
	placeBar (true, false);
}

// Puts an existing bar in its place. Neighbours are opened or closed only when the caller asks for
// it and the style allows it, and this comes before setFrame because it can lengthen the
// rectangle.
void UScrollView::placeBar (bool vertical, bool displace)
{
	UView* bar = vertical ? verticalBar : horizontalBar;
	if (!bar)
		return;
	URect r;
	if (vertical)
		getVerticalBarRect (r);
	else
		getHorizontalBarRect (r);
	if (displace && (style & kDisplaceNeighbours))
		displaceNeighbours (r, vertical);
	bar->setFrame (r, true);
}

// Neighbours are the children that share the bar's strip, told from others only by their near
// edge. When the bar gets too short they are closed and it takes over their room; when it is long
// enough they are opened again.
void UScrollView::displaceNeighbours (URect& r, bool vertical)
{
	// Measured anew at each call, as the rectangle may grow between the two ends.
	auto extent = [&] { return vertical ? r.getHeight () : r.getWidth (); };
	// The neighbours whose near edge lies in [from, to) are shown while the
	// bar is wide enough and hidden while it is not.
	auto apply = [&] (int32 from, int32 to) {
		bool show = extent () >= kMinBarWithNeighbours;
		// Works on a copy of the list, because opening or closing a child may change the children.
		for (UView* child : std::vector<UView*> (subviews))
		{
			if (child == container || child == horizontalBar || child == verticalBar)
				continue;
			int32 edge = vertical ? child->getFrame ().top : child->getFrame ().left;
			if (edge < from || edge >= to || child->isShown () == show)
				continue;
			if (show)
				child->open ();
			else
				child->close ();
		}
	};
	int32 nearSpace = vertical ? neighbourSpace.top : neighbourSpace.left;
	int32 farSpace = vertical ? neighbourSpace.bottom : neighbourSpace.right;
	if (nearSpace >= 1)
	{
		// A bar from 40 to 60 that is too short closes a neighbour at 10 and then starts at 0. The
		// far side is judged by the length gained here, now 60.
		apply (0, nearSpace);
		if (extent () < kMinBarWithNeighbours)
			(vertical ? r.top : r.left) = 0;
	}
	if (farSpace >= 1)
	{
		int32 end = vertical ? r.bottom : r.right;
		apply (end, end + farSpace);
		if (extent () < kMinBarWithNeighbours)
			(vertical ? r.bottom : r.right) += farSpace;
	}
}

void UScrollView::setHorizontalNeighbourSpace (int32 left, int32 right)
{
	// A value below -1 leaves that side as it was, so one side can be changed alone.
	if (left >= -1)
		neighbourSpace.left = left;
	if (right >= -1)
		neighbourSpace.right = right;
	placeBar (false, false);
	updateScrollBars ();
}

void UScrollView::setVerticalNeighbourSpace (int32 top, int32 bottom)
{
	if (top >= -1)
		neighbourSpace.top = top;
	if (bottom >= -1)
		neighbourSpace.bottom = bottom;
	placeBar (true, false);
	updateScrollBars ();
}

void UScrollView::setBackground (const UBrush& brush)
{
	// The container paints the ground around the target, so the brush belongs to it and not to
	// this view.
	if (container)
		container->setBackground (brush);
}

UBrush* UScrollView::getBackground () const
{
	return container ? container->getBackground () : UView::getBackground ();
}

//------------------------------------------------------------------------
// Bars
//------------------------------------------------------------------------

void UScrollView::createBar (bool vertical)
{
	UValue* value = vertical ? verticalValue : horizontalValue;
	// A provisional range; updateRange works out one from the sizes when there is a target and the
	// axis is not a slave.
	if (value)
		value->setMax (10);
	URect r;
	if (vertical)
		getVerticalBarRect (r);
	else
		getHorizontalBarRect (r);
	UScheme* scheme = getScheme ();
	UControl* bar = scheme ? scheme->createControl (kScrollBarKind, r, vertical ? 1 : 0, value, nullptr) : nullptr;
	// Without a bar the slot stays null while the style bit still keeps its room free. Scrolling
	// by value works all the same.
	if (!bar)
		return;
	bar->setSizeMode (vertical ? (kAttachTop | kAttachRight | kAttachBottom) : (kAttachLeft | kAttachRight | kAttachBottom));
	(vertical ? verticalBar : horizontalBar) = bar;
	addView (bar);
}

void UScrollView::removeBar (bool vertical)
{
	// Only the bar goes. The value stays with the view, and the slot is cleared even when the bar
	// could not be removed.
	UView*& bar = vertical ? verticalBar : horizontalBar;
	if (bar && removeView (bar))
		bar->release ();
	bar = nullptr;
}

// Adds style bits and makes the bars they ask for. True means that a bar, or at least its room, is
// new and the ranges have been refitted; updateScrollBars relies on this.
bool UScrollView::setStyle (uint64 bits)
{
	uint64 before = style;
	style |= bits;
	// A scheme that makes no bars still has the room of one: the geometry
	// follows the style bit, the bar follows when it can be made.
	bool added = false;
	if ((bits & kHScroll) && !horizontalBar && !(before & kHScroll))
	{
		createBar (false);
		// The new bar takes the corner, so the other one has to become shorter. The same holds
		// below with the axes exchanged.
		placeBar (true, false);
		added = true;
	}
	if ((bits & kVScroll) && !verticalBar && !(before & kVScroll))
	{
		createBar (true);
		placeBar (false, false);
		added = true;
	}
	if (added && container)
	{
		// The container shrinks only to make room, so the layout of its children is suspended
		// meanwhile. The earlier state is put back, as a caller may have suspended it already.
		bool was = container->hasFlag (kLayoutSuspended);
		container->suspendChildLayout (true);
		placeContainer ();
		container->suspendChildLayout (was);
		updateRanges ();
	}
	// Passed alone, the bit takes effect at once; otherwise neighbours are looked at on the next
	// size change or attachment.
	if (bits == kDisplaceNeighbours)
	{
		placeBar (false, true);
		placeBar (true, true);
	}
	return added;
}

// The reverse of setStyle: an axis that loses its bar scrolls back to its start, and the target is
// widened or heightened to fill the room gained. False means that no bar and no room went away.
bool UScrollView::clearStyle (uint64 bits)
{
	uint64 before = style;
	style &= ~bits;
	UView* target = getClientView ();
	URect t = target ? target->getFrame () : URect ();
	bool removed = false;
	int32 scrolledBy = 0;
	if ((bits & kHScroll) && (horizontalBar || (before & kHScroll)))
	{
		// Read before the value goes to 0, since the title needs the old distance below.
		scrolledBy = pixelOffset (false);
		if (horizontalValue)
			horizontalValue->setValue (0);
		t.moveTo (Point (0, t.top));
		removeBar (false);
		placeBar (true, false);
		removed = true;
	}
	if ((bits & kVScroll) && (verticalBar || (before & kVScroll)))
	{
		if (verticalValue)
			verticalValue->setValue (0);
		t.moveTo (Point (t.left, 0));
		removeBar (true);
		placeBar (false, false);
		removed = true;
	}
	if (!removed)
		return false;
	if (container)
	{
		bool was = container->hasFlag (kLayoutSuspended);
		container->suspendChildLayout (true);
		placeContainer ();
		container->suspendChildLayout (was);
	}
	if (target)
	{
		// When a vertical bar of 16 goes, the container grows from 284 to 300, and a target 284
		// wide follows to 300. A wider target keeps its width.
		if ((bits & kVScroll) && container && t.getWidth () < container->getWidth ())
			t.right = t.left + container->getWidth ();
		if ((bits & kHScroll) && container && t.getHeight () < container->getHeight ())
			t.bottom = t.top + container->getHeight ();
		target->setFrame (t, true);
	}
	// A title that moves along was shifted left by the scrolled distance; after 50 pixels it gets
	// those 50 back.
	if (titleView && (style & kMoveTitle) && (bits & kHScroll) && scrolledBy != 0)
	{
		URect r (titleView->getFrame ());
		r.left += scrolledBy;
		titleView->setFrame (r, true);
	}
	updateRanges ();
	return true;
}

// Decides by the auto-hide bits which bars are needed. A bar is wanted when the target is larger
// than the container's present size: a target 320 wide in a container of 300 asks for the
// horizontal one.
void UScrollView::updateScrollBars ()
{
	UView* target = getClientView ();
	if (!target || !container)
		return;
	uint64 show = 0, hide = 0;
	if (style & kAutoHideHorizontal)
	{
		bool needed = target->getFrame ().getWidth () > container->getFrame ().getWidth ();
		if (needed && !(style & kHScroll))
			show |= kHScroll;
		else if (!needed && (style & kHScroll))
			hide |= kHScroll;
	}
	if (style & kAutoHideVertical)
	{
		bool needed = target->getFrame ().getHeight () > container->getFrame ().getHeight ();
		if (needed && !(style & kVScroll))
			show |= kVScroll;
		else if (!needed && (style & kVScroll))
			hide |= kVScroll;
	}
	// setStyle and clearStyle refit the ranges themselves once they have changed a bar, so the
	// call ends there.
	if (show && setStyle (show))
		return;
	if (hide && clearStyle (hide))
		return;
	updateRanges ();
}

void UScrollView::updateRanges ()
{
	updateRange (false);
	updateRange (true);
}

// Refits one value to the sizes of target and container. In pixels, a target of 240 in a container
// of 100 gives a page of 100 and a maximum of 140. At a step of 30 the target counts 8 steps, the
// page 3 and the maximum 5. A target that fits gives a maximum of 0. An axis with its slave bit
// set is left alone.
void UScrollView::updateRange (bool vertical)
{
	UValue* value = vertical ? verticalValue : horizontalValue;
	UView* target = getClientView ();
	if (!value || !target || !container || (style & (vertical ? kSlaveTargetVertical : kSlaveTargetHorizontal)))
		return;
	// One change for the dependents: deferred for the whole update.
	auto held = sharePtr (value);
	bool immediate = (value->getFlags () & UValueFlags::kImmediateChanges) != 0;
	value->setImmediateChanges (false);
	int32 step = vertical ? verticalStep : horizontalStep;
	int32 visible = vertical ? container->getFrame ().getHeight () : container->getFrame ().getWidth ();
	int32 total = vertical ? target->getFrame ().getHeight () : target->getFrame ().getWidth ();
	// A target that fits the container scrolls nowhere. In steps the range
	// ends at the first step that shows the target's last pixel (the last
	// step stops there, pixelOffset): the container counted in whole steps
	// and the target's last part as one more scrolled up to two steps less
	// one pixel past the end (a narrow mixer showed empty ground beside its
	// last strip).
	const bool fits = total <= visible;
	const int32 beyond = fits ? 0 : total - visible;
	int32 last = beyond;
	if (step > 0)
	{
		visible /= step;
		total = (total + step - 1) / step;
		last = (beyond + step - 1) / step;
	}
	visible = std::max (visible, 1);
	total = std::max (total, 1);
	// Chosen so that total minus page below is the last position; at least 1, also for an empty
	// target.
	int32 page = std::max (total - last, 1);
	if (isScrollValue (value))
	{
		auto* scroll = static_cast<UScrollValue*> (value);
		const int32 line = vertical ? verticalLineStep : horizontalLineStep;
		// In steps a line is one step. In pixels it is the line step set, or else a fifth of the
		// visible size, and a page leaves a tenth of overlap: 100 visible gives 20 and 90.
		scroll->setLineStep (step > 0 ? 1 : line > 0 ? line : visible / 5);
		scroll->setPageStep (visible - visible / 10);
		scroll->setPageSize (page);
	}
	value->setMax (total - page);
	// Put back only after the last setting, so that the settings above count as one change.
	value->setImmediateChanges (immediate);
	// At the end of a stepped axis a new size moves where the last step
	// stops without changing the value: the target follows here.
	const int32 moved = vertical ? lastVerticalOffset : lastHorizontalOffset;
	if (step > 0 && moved >= 0 && pixelOffset (vertical) != moved)
		updateFrom (value, kChanged);
}

//------------------------------------------------------------------------
// Coordinates
//------------------------------------------------------------------------

bool UScrollView::isInTarget (UPoint& point) const
{
	UView* target = getClientView ();
	if (!target)
		return false;
	// The point comes in this view's coordinates and is changed in place, through the container
	// into the target's. It stays converted even when the answer is false.
	container->parentToClient (point);
	target->parentToClient (point);
	return URect (0, 0, target->getWidth (), target->getHeight ()).contains (point);
}

bool UScrollView::convertToTarget (UView* view, UPoint& point)
{
	// Climbs from the view and converts the point at each level, stopping at the child of a scroll
	// container or window; the point is then in that child's coordinates. A null view leaves it
	// unchanged.
	for (UView* v = view; v && v->getParent (); v = v->getParent ())
	{
		UView* p = v->getParent ();
		if (p->isTypeOf ("UScrollClient", true) || p->isTypeOf ("UWindow", true))
			break;
		v->clientToParent (point);
	}
	return true;
}

//------------------------------------------------------------------------
// Frame, size and attachment
//------------------------------------------------------------------------

bool UScrollView::drawFrame (URect& area)
{
	if (!(style & (kBorder | kOutline)))
		return true;
	UScheme* scheme = getScheme ();
	if (!scheme)
		return true;
	UDrawPort port (this);
	port.activate ();
	// The frame lies outside the client rectangle, so it is drawn by the full frame size. The flag
	// tells the scheme that there is a free corner, between two bars or at the size grip.
	URect r (0, 0, frame.getWidth (), frame.getHeight ());
	if (style & kBorder)
		scheme->drawScrollViewFrame (port, r, cornerReserved || ((style & kHScroll) && (style & kVScroll)));
	else
		scheme->drawOutline (port, r);
	return true;
}

void UScrollView::updateClientRect ()
{
	// The border takes precedence over the outline, as in drawFrame; the two must agree or the
	// children would cover the frame. A bordered view of 300 x 200 has the client (2, 2, 298,
	// 198).
	int32 inset = (style & kBorder) ? 2 : (style & kOutline) ? 1 : 0;
	client = URect (inset, inset, frame.getWidth () - inset, frame.getHeight () - inset);
}

void UScrollView::clientSizeChanged (const URect& oldClient)
{
	UView::clientSizeChanged (oldClient);
	UWindow* window = getWindow ();
	if (!window || window == static_cast<UView*> (this))
	{
		updateScrollBars ();
		return;
	}
	// The steps below can move several parts. Collecting makes them one repaint, and updateFrom
	// then invalidates instead of copying pixels on the screen. The earlier state is restored at
	// the end.
	bool was = window->isCollectingUpdates ();
	window->collectUpdates (true);
	updateScrollBars ();
	placeBar (false, true);
	placeBar (true, true);
	if (horizontalBar && verticalBar)
	{
		int32 s = scrollBarWidth ();
		int32 w = getWidth (), h = getHeight ();
		// The square between the two bars belongs to neither of them, so it is invalidated here.
		URect corner (w - s, h - s, w, h);
		if (style & kBorder)
		{
			corner.right += 2;
			corner.bottom += 2;
			// When the view grows, the square's old place must be repainted too: from 300 to 310
			// with bars of 16 the left edge goes from 294 to 284, where the old square began.
			int32 grewX = w - oldClient.getWidth (), grewY = h - oldClient.getHeight ();
			if (grewX > 0)
				corner.left -= grewX;
			if (grewY > 0)
				corner.top -= grewY;
		}
		invalidateRect (corner);
	}
	window->collectUpdates (was);
}

bool UScrollView::detached (UView* oldParent)
{
	UAnimator::removeAnimations (this);
	return UView::detached (oldParent);
}

bool UScrollView::attached (UView* newParent)
{
	if (!UView::attached (newParent))
		return false;
	// The window is known only now, and with it the size grip and the corner to keep free, so bars
	// and neighbours are placed again.
	updateScrollBars ();
	placeBar (false, true);
	placeBar (true, true);
	return true;
}

//------------------------------------------------------------------------
// Scroll movement: a value changed
//------------------------------------------------------------------------

void UScrollView::updateFrom (CmObject* sender, int32 message)
{
	// Only the two held values move the target; messages from anything else are ignored.
	if (sender == nullptr ||
	    (sender != static_cast<CmObject*> (horizontalValue) && sender != static_cast<CmObject*> (verticalValue)))
		return;
	if (message == kDestroyed)
	{
		// Only a value we no longer hold can go: forget it.
		(sender == static_cast<CmObject*> (horizontalValue) ? horizontalValue : verticalValue) = nullptr;
		return;
	}
	UView* target = getClientView ();
	if (!target)
		return;
	// The frame should start at minus the offset, and the difference is the way to go: at -50 with
	// a new offset of 80, dx is 30 and the frame moves to -80.
	URect f (target->getFrame ());
	int32 dx = 0, dy = 0;
	if (horizontalValue)
	{
		int32 offset = pixelOffset (false);
		if (offset != lastHorizontalOffset)
		{
			// Stored before anything moves, so that a nested call finds no difference and does not
			// move the target twice.
			lastHorizontalOffset = offset;
			dx = offset + f.left;
		}
	}
	if (verticalValue)
	{
		int32 offset = pixelOffset (true);
		if (offset != lastVerticalOffset)
		{
			lastVerticalOffset = offset;
			dy = offset + f.top;
		}
	}
	bool visible = isVisible ();
	if (dx == 0 && dy == 0)
		return;
	UWindow* window = getWindow ();

	if (dx != 0 && titleView && (style & kMoveTitle))
	{
		// Paints what is pending while the title is still in its old place.
		if (window && visible)
			window->redraw ();
		URect r (titleView->getFrame ());
		r.left -= dx;
		titleView->setFrame (r, false);
		titleView->invalidate ();
	}

	bool copyAllowed = true;
	UDesktop* desktop = UDesktop::instance ();
	UView* edit = desktop ? desktop->getEditControl () : nullptr;
	// An edit control inside the view is closed before pixels are copied, and the redraw takes its
	// picture off the screen; otherwise the copy would carry it along.
	if (edit && !(style & kKeepEditControl) && containsView (edit))
	{
		desktop->closeEditControl ();
		if (window)
			window->redraw ();
		else
			copyAllowed = false;
	}

	bool redrawAfter = false;
	if (copyAllowed && window && visible && container)
	{
		IPlatformWindow* platform = window->getPlatformWindow ();
		// While updates are collected, invalidating is enough: whoever collects them paints later,
		// so no redraw follows here.
		if (window->isCollectingUpdates ())
			container->invalidate ();
		else if (style & kNoScreenCopy)
		{
			container->invalidate ();
			redrawAfter = platform != nullptr;
		}
		else
		{
			const URect& cf = container->getFrame ();
			Rect moved (cf.left + dx, cf.top + dy, cf.right + dx, cf.bottom + dy);
			Rect r;
			// After a move by the container's whole size or more, such as 250 in a width of 200,
			// no pixel on the screen can be used again and everything is repainted.
			if (!moved.intersect (cf, r) || r.isEmpty ())
			{
				container->invalidate ();
				redrawAfter = platform != nullptr;
			}
			else if (platform)
			{
				URect area;
				container->getVisibleRect (area);
				UPoint o;
				container->getWindowOffset (o);
				// The platform works in window coordinates and is given only the visible part of
				// the container. The picture moves against the scroll direction, hence the
				// negative distances.
				Rect inWindow (area.left + o.x, area.top + o.y, area.right + o.x, area.bottom + o.y);
				platform->scrollRect (inWindow, Point (-dx, -dy));
				redrawAfter = true;
			}
		}
	}
	// No invalidation, since the pixels were dealt with above. The redraw has to come after this,
	// so that the target paints the uncovered strips at its new position.
	target->setFrame (URect (f.left - dx, f.top - dy, f.right - dx, f.bottom - dy), false);
	if (redrawAfter)
		window->redraw ();
}

//------------------------------------------------------------------------
// Scroll movement: wheel, hand, lines and pages
//------------------------------------------------------------------------

int32 UScrollView::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	// The wheel is kept from the target. A result of 0 says that this view has nothing to scroll
	// on that axis.
	if (message->hasId ("Wheel"))
		return handleWheel (message) ? 1 : 0;
	if (message->hasId ("ContextMenu"))
		return 0;
	UView* target = getClientView ();
	return target ? target->handleMessage (message) : 0;
}

bool UScrollView::handleWheel (FMessage* message)
{
	UController* controller = UController::instance ();
	int32 modifiers = controller ? controller->getModifiers () : 0;
	// The wheel turns to the horizontal axis by a modifier key, by the message's own axis, by
	// style, or when there is no vertical value.
	bool horizontal = (modifiers & (kShiftModifier | kCommandModifier)) != 0 || message->getInt ("Axis") == 2 ||
	                  (style & kScrollWheelHorizontal) || !verticalValue;
	int32 notch;
	if (horizontal)
	{
		if (horizontalWheelStep >= 1)
			notch = horizontalStep >= 1 ? horizontalWheelStep / horizontalStep : horizontalWheelStep;
		else
			notch = (horizontalStep >= 1 ? getVisibleWidth () / horizontalStep : getVisibleWidth ()) / -10;
	}
	else
	{
		// The notch is in the value's unit. A wheel step of 60 pixels at a scroll step of 20 gives
		// 3; without a wheel step, a visible height of 200 gives 40 pixels, or 2 steps of 20.
		if (verticalWheelStep >= 1)
			notch = verticalStep >= 1 ? verticalWheelStep / verticalStep : verticalWheelStep;
		else
			notch = (verticalStep >= 1 ? getVisibleHeight () / verticalStep : getVisibleHeight ()) / 5;
	}
	UValue* value = horizontal ? horizontalValue : verticalValue;
	if (!value)
		return true;
	if (value->getMin () == value->getMax ())
		return false;
	// Computed as a double so that fractions of a notch count: from 100, a distance of 0.5 at a
	// notch of 40 leads to 80.
	double moved = double (value->getValue ()) - double (notch) * message->getFloat ("Distance");
	value->setValueAndNotify ((int32)moved);
	return true;
}

bool UScrollView::onMouseDown (const UPoint& where)
{
	UController* controller = UController::instance ();
	if (!controller || !(controller->getMouseDownButtons () & kMiddleButton))
		return UView::onMouseDown (where);
	UWindow* window = getWindow ();
	if (!window)
		return false;
	scrollByHand (where);
	return true;
}

// Runs its own loop until the mouse buttons are up or trackStep ends it. The caller has made sure
// of a window and a controller.
void UScrollView::scrollByHand (const UPoint& where)
{
	UWindow* window = getWindow ();
	// Events handled inside trackStep may remove the view, so it is kept alive for the whole drag.
	auto keep = sharePtr (this);
	auto willScroll = adoptPtr (new FMessage ("WillScroll"));
	window->handleMessage (willScroll.get ());
	int32 startV = getVerticalPosition ();
	int32 startH = getHorizontalPosition ();
	UDesktop* desktop = UDesktop::instance ();
	if (desktop)
		desktop->pushCursor (UCursor::getCursor ("movehand"), this);
	UController* controller = UController::instance ();
	UPoint last (where);
	do
	{
		UPoint m;
		if (getMousePosition (m) && !(m == last))
		{
			last = m;
			// Reckoned from the start of the drag and not from the last point, so going past the
			// end and back does not add up an error: from 100, grabbed at y 50, the mouse at 80
			// gives 70.
			if (verticalValue)
				verticalValue->setValueAndNotify (startV + where.y - m.y);
			if (horizontalValue)
				horizontalValue->setValueAndNotify (startH + where.x - m.x);
		}
	} while (getMouseButtons () != 0 && controller->trackStep ());
	if (desktop)
		desktop->popCursor ();
	// Asked for again, because the view may have left its window during the drag.
	if (UWindow* w = getWindow ())
	{
		auto done = adoptPtr (new FMessage ("ScrollDone"));
		w->handleMessage (done.get ());
	}
}

bool UScrollView::scrollBy (int32 direction, bool page)
{
	bool vertical = direction == kDown || direction == kUp;
	if (!vertical && direction != kRight && direction != kLeft)
		return false;
	UValue* value = vertical ? verticalValue : horizontalValue;
	// The step sizes come from the scroll value, so a plain value cannot be moved this way.
	if (!isScrollValue (value))
		return false;
	auto* scroll = static_cast<UScrollValue*> (value);
	int32 step = page ? scroll->getPageStep () : scroll->getLineStep ();
	// The sign of the direction says whether the step is added or taken away.
	value->setValue (value->getValue () + (direction > 0 ? step : -step));
	return true;
}

bool UScrollView::scrollByLine (int32 direction)
{
	return scrollBy (direction, false);
}

bool UScrollView::scrollByPage (int32 direction)
{
	return scrollBy (direction, true);
}

bool UScrollView::changeValue (UValue* value, int32 newValue)
{
	if (!value)
		return false;
	int32 before = value->getValue ();
	value->setValueAndNotify (newValue);
	// Compares what the value became, not what was asked: a request that the value does not follow
	// reports false.
	return value->getValue () != before;
}
