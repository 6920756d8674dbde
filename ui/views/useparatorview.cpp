/*
 * Implements a splitter that resizes the views on its two sides, and a plain separator that the
 * scheme draws. The constructor opens a gap between the first two neighbours and places the
 * splitter in it. Dragging, reset, stored state and size correction all end in moveBy, which
 * shifts the neighbours' facing edges, the attached views and the splitter by one delta. Callers
 * choose that delta beforehand, since moveBy checks no limits itself. The kBusy style bit marks a
 * move in progress and holds back size corrections. "Vertical" means that the splitter travels up
 * and down between stacked views.
 */
#include "ui/views/useparatorview.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/uactivewindowscope.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapfill.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/usprite.h"

#include <algorithm>
#include <cstdint>
#include <memory>

DEFINE_FCLASS (USeparatorView, &UView::metaClass, 1);
DEFINE_FCLASS (USeparator, &UView::metaClass, 1);

namespace
{

// Set while a splitter moves the earlier splitters of a "multiple" group,
// so that their moves do not move others in turn.
bool separatorMovingGroup = false;

// Extent along the splitter's axis (heights for a vertical splitter).
int32 separatorExtent (const URect& r, bool vertical)
{
	return vertical ? r.getHeight () : r.getWidth ();
}

// Moves a rectangle along the axis, size kept.
void separatorShift (URect& r, bool vertical, int32 delta)
{
	if (vertical)
		r.top += delta, r.bottom += delta;
	else
		r.left += delta, r.right += delta;
}

// Gives null for an index out of range and also for an entry whose view is no longer there, so
// callers need just one null test.
UView* separatorAt (const std::vector<GuardPtr<UView>>& list, int32 index)
{
	return index >= 0 && index < (int32)list.size () ? list[(size_t)index].get () : nullptr;
}

// The feedback of a drag without "update": the splitter's rectangle in
// the named colour "gray70".
void separatorDrawFeedback (UDrawPort& port, USprite& sprite)
{
	port.setBrush (UBrush (UColor ("gray70", UColor (0xFF787878u))));
	port.drawRect (sprite.getSize ());
}

// Accepts controls bound to a value (where a splitter lying beneath gives
// the mouse up).
class SeparatorValueControlFilter : public UViewFilter
{
public:
	using UViewFilter::matches;
	bool matches (UView* view) const override
	{
		auto* control = FCast<UControl> (static_cast<FObject*> (view));
		return control && control->getValue ();
	}
};

void separatorTellWindow (UWindow* window, const char8* id)
{
	auto message = adoptPtr (new FMessage (id));
	window->handleMessage (message.get ());
}

} // namespace

USeparatorView::USeparatorView ()
{
	setFlag (kRemembered, true);
}

// The order matters: flags, bitmap and thickness are set even without neighbours, and the early
// return then leaves the frame untouched. With both neighbours, their size modes come first, then
// the gap, then the splitter's own frame from the adjusted rectangles.
USeparatorView::USeparatorView (UView* a, UView* b, uint32 styleBits, UBitmap* image, int32 size) : style (styleBits)
{
	if (image)
		image->addRef ();
	bitmap = image;
	thickness = (style & kSimple) ? kSimpleThickness : (size > 0 ? size : kDefaultThickness);
	setFlag (kRemembered, !(style & kNotRemembered));
	if (style & kResetDoubleClick)
		setTooltip (getTranslatedLiteral ("Reset Position with a Double-Click"));
	// Hears every resize of the parent, also when its own frame stays.
	setFlag (kNotifyAlways, true);
	if (!a || !b)
		return;
	topLeft.emplace_back (a);
	bottomRight.emplace_back (b);
	const bool vertical = isVertical ();
	// With a "Max" style the opposite minimum holds the width captured here, which getLimits uses
	// as the length of the travel. It is written directly because the setters ignore calls for
	// that field under the same style.
	if (style & kTopLeftMax)
		minBottomRight = a->getFrame ().getWidth ();
	else if (style & kBottomRightMax)
		minTopLeft = b->getFrame ().getWidth ();

	// The fixed side and the splitter keep to one edge of the parent and
	// stretch across it; the other neighbour keeps its size mode.
	const uint32 near = vertical ? 0x700u : 0xB00u;
	const uint32 far = vertical ? 0xD00u : 0xE00u;
	if (style & kAttachTopLeft)
		b->setSizeMode (far);
	else
		a->setSizeMode (near);
	setSizeMode ((style & kAttachTopLeft) ? far : near);

	// The gap between the facing edges is opened to the thickness (or the
	// bitmap's extent); the keep flags say which side gives.
	URect ra (a->getFrame ()), rb (b->getFrame ());
	// These are references into the copies ra and rb, so the gap arithmetic below edits the
	// rectangles without touching the views until setFrame is called.
	int32& aEnd = vertical ? ra.bottom : ra.right;
	int32& bStart = vertical ? rb.top : rb.left;
	// A splitter lying beneath takes no room of its own, so neighbours that already meet are not
	// pushed apart for it.
	const int32 t = (style & kBeneath) ? 0 : thickness;
	const int32 half = t / 2;
	int32 gap = bStart - aEnd;
	const int32 bitmapExtent = bitmap ? (vertical ? bitmap->getHeight () : bitmap->getWidth ()) : 0;
	if (bitmap && bitmapExtent != gap)
	{
		const int32 d = bitmapExtent - gap;
		if (style & kKeepTopLeft)
			bStart += d;
		else if (style & kKeepBottomRight)
			aEnd -= d;
		else
		{
			// The second half is taken as the remainder so that an odd difference is fully used:
			// with d = 5 the first edge goes back by 2 and the second forward by 3.
			aEnd -= d / 2;
			bStart += d - d / 2;
		}
	}
	else
	{
		// Overlapping neighbours are first pulled back until they meet. With edges at 110 and 100
		// the gap is -10, so both edges become 105 and the gap counts as 0 for the next step.
		if (gap < 0)
		{
			if (style & kKeepTopLeft)
				bStart -= gap;
			else if (style & kKeepBottomRight)
				aEnd += gap;
			else
			{
				aEnd += gap / 2;
				bStart -= gap / 2;
			}
			gap = 0;
		}
		if (gap < t)
		{
			if (style & kKeepTopLeft)
				bStart += t;
			else if (style & kKeepBottomRight)
				aEnd -= t;
			else
			{
				const int32 m = bStart - gap / 2;
				aEnd = m - half;
				bStart = m + half;
			}
		}
	}
	// A side marked as kept is not written at all; the other one receives its adjusted rectangle.
	if (!(style & kKeepTopLeft))
		a->setFrame (ra, true);
	if (!(style & kKeepBottomRight))
		b->setFrame (rb, true);
	// Along the axis the splitter fills the gap; across it, it covers only the span both
	// neighbours share. Neighbours spanning 0 to 200 and 20 to 180 give a splitter from 20 to 180.
	URect own;
	if (vertical)
		own = URect (std::max (ra.left, rb.left), ra.bottom, std::min (ra.right, rb.right), rb.top);
	else
		own = URect (ra.right, std::max (ra.top, rb.top), rb.left, std::min (ra.bottom, rb.bottom));
	// Beneath, the gap may be empty, so the extent is set from the thickness: neighbours meeting
	// at 100 with a thickness of 4 give a splitter from 100 to 104, overlapping the second one.
	if (style & kBeneath)
		(vertical ? own.bottom : own.right) = (vertical ? own.top : own.left) + thickness;
	// No size correction while the splitter takes its place.
	style |= kBusy;
	setFrame (own, false);
	style &= ~kBusy;
}

// The copy refers to the same neighbour and attached views as the source and keeps its reset
// position. The busy bit is dropped, because a copy made during a move would otherwise ignore size
// corrections from then on. The bitmap needs a reference of its own, which the destructor
// releases.
USeparatorView::USeparatorView (const USeparatorView& other)
: UView (other),
  topLeft (other.topLeft),
  bottomRight (other.bottomRight),
  attachedViews (other.attachedViews),
  style (other.style & ~kBusy),
  minTopLeft (other.minTopLeft),
  minBottomRight (other.minBottomRight),
  resetPosition (other.resetPosition),
  bitmap (other.bitmap),
  thickness (other.thickness)
{
	if (bitmap)
		bitmap->addRef ();
}

USeparatorView::~USeparatorView ()
{
	if (bitmap)
		bitmap->release ();
}

void USeparatorView::setMinTopLeft (int32 size)
{
	if (!(style & kBottomRightMax))
		minTopLeft = std::max (size, 0);
}

void USeparatorView::setMinBottomRight (int32 size)
{
	if (!(style & kTopLeftMax))
		minBottomRight = std::max (size, 0);
}

// Only views after the first can be aligned, since the first entry is the reference. As moveBy
// shifts all entries by the same delta, edges aligned here stay aligned. Null views are ignored.
void USeparatorView::addNeighbour (std::vector<GuardPtr<UView>>& list, UView* view, bool align, bool trailingEdge)
{
	if (!view)
		return;
	if (UView* first = separatorAt (list, 0); align && first)
	{
		// The edge that faces the splitter: the trailing one above or left
		// of it, the leading one below or right of it.
		URect r (view->getFrame ());
		const URect& edge = first->getFrame ();
		const bool vertical = isVertical ();
		if (trailingEdge)
			(vertical ? r.bottom : r.right) = vertical ? edge.bottom : edge.right;
		else
			(vertical ? r.top : r.left) = vertical ? edge.top : edge.left;
		view->setFrame (r, true);
	}
	list.emplace_back (view);
}

void USeparatorView::addTopLeft (UView* view, bool align)
{
	addNeighbour (topLeft, view, align, true);
}

void USeparatorView::addBottomRight (UView* view, bool align)
{
	addNeighbour (bottomRight, view, align, false);
}

void USeparatorView::addAttached (UView* view)
{
	if (view)
		attachedViews.emplace_back (view);
}

UView* USeparatorView::getTopLeft (int32 index) const
{
	return separatorAt (topLeft, index);
}

UView* USeparatorView::getBottomRight (int32 index) const
{
	return separatorAt (bottomRight, index);
}

UView* USeparatorView::getAttached (int32 index) const
{
	return separatorAt (attachedViews, index);
}

bool USeparatorView::contains (UView* view) const
{
	if (!view)
		return false;
	for (const auto* list : {&topLeft, &bottomRight, &attachedViews})
		for (const GuardPtr<UView>& entry : *list)
			if (entry.get () == view)
				return true;
	return false;
}

// Collects the sibling splitters above this one, whether or not they carry kMultiple themselves.
// The list is empty without a parent or for a horizontal splitter, so kMultiple has an effect only
// on vertical ones. Callers rely on the order: front() is the topmost.
std::vector<USeparatorView*> USeparatorView::earlierSplitters () const
{
	std::vector<USeparatorView*> out;
	if (!parent || !isVertical ())
		return out;
	const int32 top = getFrame ().top;
	for (UView* child : parent->getChildren ())
		if (auto* other = FCast<USeparatorView> (static_cast<FObject*> (child));
		    other && other != this && other->isVertical () && other->getFrame ().top < top)
			out.push_back (other);
	// By their top edges; ties keep the parent's order.
	std::stable_sort (out.begin (), out.end (),
	                  [] (USeparatorView* x, USeparatorView* y) { return x->getFrame ().top < y->getFrame ().top; });
	return out;
}

void USeparatorView::setNeighbourFrame (UView* view, const URect& frame, bool redraw)
{
	if (UView* holder = view->getParent ())
		holder->setChildFrame (view, frame, redraw);
	else
		view->setFrame (frame, redraw);
}

// Applies the delta unchecked. With delta 10, neighbours at 0 to 100 and 104 to 300 become 0 to
// 110 and 114 to 300, and the splitter goes from 100 to 110, so the total extent stays the same.
void USeparatorView::moveBy (int32 delta, bool redraw)
{
	if (delta == 0)
		return;
	auto keep = sharePtr (this);
	UWindow* window = getWindow ();
	// Without a window this counts as already collecting, which skips both window blocks. A nested
	// move finds collecting switched on and leaves the final redraw to the outermost one.
	const bool wasCollecting = window ? window->isCollectingUpdates () : true;
	if (!wasCollecting)
		window->collectUpdates (true);
	const bool vertical = isVertical ();

	std::vector<USeparatorView*> group;
	// The flag stops recursion: if the third splitter moved the second and that one moved the
	// first again, the first would travel twice the delta.
	const bool moveGroup = (style & kMultiple) && !separatorMovingGroup;
	if (moveGroup)
		group = earlierSplitters ();
	auto moveGroupBy = [&] (bool reverse) {
		separatorMovingGroup = true;
		if (reverse)
			for (auto it = group.rbegin (); it != group.rend (); ++it)
				(*it)->moveBy (delta, redraw);
		else
			for (USeparatorView* other : group)
				other->moveBy (delta, redraw);
		separatorMovingGroup = false;
	};
	// Upward moves start with the topmost splitter, downward moves end with it. A view listed by
	// two splitters thus grows before it shrinks: at 50 high and delta 80 it goes to 130 and back
	// to 50, where the opposite order would pass through -30.
	if (moveGroup && delta < 0)
		moveGroupBy (false);

	for (const GuardPtr<UView>& entry : topLeft)
		if (UView* view = entry.get ())
		{
			URect r (view->getFrame ());
			(vertical ? r.bottom : r.right) += delta;
			setNeighbourFrame (view, r, redraw);
		}
	for (const GuardPtr<UView>& entry : bottomRight)
		if (UView* view = entry.get ())
		{
			URect r (view->getFrame ());
			(vertical ? r.top : r.left) += delta;
			setNeighbourFrame (view, r, redraw);
		}
	for (const GuardPtr<UView>& entry : attachedViews)
		if (UView* view = entry.get ())
		{
			URect r (view->getFrame ());
			separatorShift (r, vertical, delta);
			setNeighbourFrame (view, r, redraw);
		}

	if (moveGroup && delta > 0)
		moveGroupBy (true);

	URect own (getFrame ());
	separatorShift (own, vertical, delta);
	setNeighbourFrame (this, own, redraw);

	if (!wasCollecting)
	{
		// Deferred updates are flushed while the window still collects, ahead of the single redraw
		// that ends the move.
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
		window->collectUpdates (false);
		window->redraw ();
	}
}

// Yields the range for the splitter's position in the parent's coordinates, or false with the
// outputs untouched when a first neighbour is absent. The result can have high below low, so
// callers must allow for that.
bool USeparatorView::getLimits (int32& low, int32& high) const
{
	UView* a = getTopLeft (0);
	UView* b = getBottomRight (0);
	if (!a || !b)
		return false;
	const bool vertical = isVertical ();
	const URect& ra = a->getFrame ();
	const URect& rb = b->getFrame ();
	// Wide sums: the frames and minimum sizes may come from stored state.
	int64 lo = int64 (vertical ? ra.top : ra.left) + minTopLeft;
	if (style & kMultiple)
	{
		const std::vector<USeparatorView*> group = earlierSplitters ();
		if (!group.empty ())
			if (UView* firstTop = group.front ()->getTopLeft (0))
			{
				// The views between the splitters move as a whole: only the
				// first one's top neighbour gives room.
				const int64 spare = int64 (firstTop->getFrame ().getHeight ()) - group.front ()->minTopLeft;
				lo = int64 (ra.bottom) - spare;
			}
	}
	int64 hi = int64 (vertical ? rb.bottom : rb.right) - minBottomRight;
	if (style & kTopLeftMax)
		hi = lo + minBottomRight;
	else if (style & kBottomRightMax)
		lo = hi - minTopLeft;
	// Half the int32 range leaves headroom for the subtractions done later with these limits.
	low = (int32)std::clamp<int64> (lo, INT32_MIN / 2, INT32_MAX / 2);
	high = (int32)std::clamp<int64> (hi, INT32_MIN / 2, INT32_MAX / 2);
	return true;
}

// Returns the distance really applied. With a first neighbour of 100 and a minimum of 30, a delta
// of -200 becomes -70. Flooring both amounts at 0 also keeps the clamp range valid when a
// neighbour is already below its minimum.
int32 USeparatorView::moveWithinLimits (int64 delta)
{
	UView* a = getTopLeft (0);
	UView* b = getBottomRight (0);
	if (delta == 0 || !a || !b)
		return 0;
	// Bounded by what the first neighbours can give: neither goes below its
	// minimum (nor below nothing), whatever the layout around them.
	const bool vertical = isVertical ();
	const int64 shrinkA = std::max<int64> (int64 (separatorExtent (a->getFrame (), vertical)) - minTopLeft, 0);
	const int64 shrinkB = std::max<int64> (int64 (separatorExtent (b->getFrame (), vertical)) - minBottomRight, 0);
	const int32 moved = (int32)std::clamp<int64> (delta, -shrinkA, shrinkB);
	moveBy (moved, true);
	return moved;
}

int32 USeparatorView::getPosition () const
{
	return isVertical () ? getFrame ().top : getFrame ().left;
}

void USeparatorView::reset ()
{
	if (resetPosition >= 0)
		moveBy (resetPosition - getPosition (), true);
}

bool USeparatorView::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Position", getPosition ());
	return true;
}

// Returns false when no position is stored, leaving the splitter where it is. A move cut short by
// the limits still counts as loaded.
bool USeparatorView::loadAttributes (FAttributes& attributes)
{
	int64 stored = 0;
	if (!attributes.getInt64 ("Position", stored))
		return false;
	// A stored state comes from outside: the number is bounded before the
	// distance is taken, and the move stays within the limits.
	stored = std::clamp<int64> (stored, INT32_MIN, INT32_MAX);
	if (stored != getPosition ())
		moveWithinLimits (stored - getPosition ());
	return true;
}

bool USeparatorView::attached (UView* newParent)
{
	// A negative value means that no reset position is known yet. Only the first attach records
	// one, so attaching again later does not replace it.
	if (resetPosition < 0)
		resetPosition = getPosition ();
	return UView::attached (newParent);
}

void USeparatorView::clientSizeChanged (const URect& oldClient)
{
	UView::clientSizeChanged (oldClient);
	if (style & kBusy)
		return;
	UView* a = getTopLeft (0);
	UView* b = getBottomRight (0);
	if (a && b)
	{
		const bool vertical = isVertical ();
		const int32 sizeA = separatorExtent (a->getFrame (), vertical);
		const int32 sizeB = separatorExtent (b->getFrame (), vertical);
		int32 d = 0;
		bool allowed = false;
		// A positive d moves the splitter towards the second neighbour. With a size of 20 and a
		// minimum of 50, d is 30, and it is allowed only if the second neighbour can lose 30 and
		// keep its minimum.
		if (sizeA < minTopLeft)
		{
			d = minTopLeft - sizeA;
			allowed = sizeB - d >= minBottomRight;
		}
		else if (style & kMultiple)
		{
			// The group's top neighbour is the one that gives and takes.
			const std::vector<USeparatorView*> group = earlierSplitters ();
			if (!group.empty ())
				if (UView* firstTop = group.front ()->getTopLeft (0))
				{
					const int32 size = separatorExtent (firstTop->getFrame (), vertical);
					if (size < group.front ()->minTopLeft)
					{
						d = group.front ()->minTopLeft - size;
						allowed = sizeB - d >= minBottomRight;
					}
				}
		}
		// This check overrides the one above. When both direct neighbours are too small, neither
		// can give, so allowed ends up false and nothing moves.
		if (sizeB < minBottomRight)
		{
			d = sizeB - minBottomRight;
			allowed = sizeA + d >= minTopLeft;
		}
		if (d != 0 && allowed)
		{
			// The bit keeps a size change caused by this very move from starting another
			// correction.
			style |= kBusy;
			moveBy (d, true);
			style &= ~kBusy;
		}
	}
	if (isDrawn () && getClientRect ().differs (oldClient))
		invalidate ();
}

bool USeparatorView::onMouseDown (const UPoint& where)
{
	if (style & kNoTouch)
		return false;
	auto keep = sharePtr (this);
	UController* controller = UController::instance ();
	if ((style & kResetDoubleClick) && controller && controller->isDoubleClick ())
	{
		int32 answer = 0;
		if (parent)
		{
			auto message = adoptPtr (new FMessage ("Reset Position"));
			message->setObject ("Separator", this, false);
			answer = parent->handleMessage (message.get ());
		}
		// An answer of 1 means that the parent has dealt with the reset itself; any other answer,
		// or having no parent, leads to the built-in one.
		if (answer != 1)
			reset ();
		return true;
	}
	UWindow* window = getWindow ();
	if (!window || !getTopLeft (0) || !getBottomRight (0))
		return false;
	// The splitter's window is the active one for the drag.
	UActiveWindowScope active (this);
	// The window is kept alive through the tracking loop so that the closing message can still be
	// delivered to it.
	auto windowKeep = sharePtr (window);
	separatorTellWindow (window, "Begin Manipulation");
	style |= kBusy;
	dragTo (where);
	style &= ~kBusy;
	separatorTellWindow (window, "End Manipulation");
	return true;
}

void USeparatorView::dragTo (const UPoint& where)
{
	const bool vertical = isVertical ();
	int32 low = 0, high = 0;
	getLimits (low, high);
	// The offset of the press inside the splitter. Subtracting it keeps the grabbed point under
	// the pointer: with an offset of 3, a mouse at 120 in the parent asks for position 117.
	const int32 grab = vertical ? where.y : where.x;
	int32 last = getPosition ();
	// The feedback is drawn over the window, clipped to the parent.
	std::unique_ptr<USprite> feedback;
	URect start (getFrame ());
	if (!(style & kUpdate) && parent)
	{
		feedback = std::make_unique<USprite> (parent, start, separatorDrawFeedback, UPoint (start.left, start.top));
		feedback->show ();
	}
	int32 total = 0;
	UController* controller = UController::instance ();
	while (getMouseButtons () != 0 && controller && controller->trackStep ())
	{
		UPoint mouse;
		if (!getMousePosition (mouse))
			continue;
		clientToParent (mouse);
		// The inner max keeps the clamp defined when high lies below low; the splitter then stays
		// at low.
		const int32 wanted = std::clamp ((vertical ? mouse.y : mouse.x) - grab, low, std::max (low, high));
		if (wanted == last)
			continue;
		const int32 step = wanted - last;
		last = wanted;
		if (style & kUpdate)
			moveBy (step, true);
		else
		{
			// Without kUpdate the steps only add up and the views move once after the loop. From
			// 100 to 117 and on to 90 gives steps of 17 and -27, a total of -10.
			total += step;
			if (feedback)
				feedback->moveTo (UPoint (start.left + (vertical ? 0 : total), start.top + (vertical ? total : 0)));
		}
	}
	if (feedback)
		feedback->hide ();
	if (total != 0)
		moveBy (total, true);
}

bool USeparatorView::onMouseEnter (const UPoint& where)
{
	if (style & kNoTouch)
		return false;
	setCursorByName (isVertical () ? "split-vertical" : "split-horizontal");
	return true;
}

bool USeparatorView::onMouseMove (const UPoint& where)
{
	if (style & kBusy)
		return false;
	if (style & kBeneath)
	{
		UWindow* window = getWindow ();
		UPoint p (where);
		localToWindow (p);
		SeparatorValueControlFilter filter;
		// A value control under the pointer takes precedence: the split cursor is withdrawn and
		// the move is reported as not handled.
		if (window && window->findViewAt (p, true, &filter))
		{
			restoreCursor ();
			return false;
		}
		setCursorByName (isVertical () ? "split-vertical" : "split-horizontal");
	}
	return true;
}

bool USeparatorView::onMouseLeave (const UPoint& where)
{
	return !(style & kBusy);
}

void USeparatorView::draw (const URect& area)
{
	if (!isDrawn ())
		return;
	UDrawPort port (this);
	port.activate ();
	const URect whole (0, 0, getWidth (), getHeight ());
	if (bitmap)
	{
		// Tiling repeats the bitmap at its own size, while the other path maps the entire bitmap
		// onto the splitter's rectangle.
		if (style & kTiled)
			drawBitmapTiled (port, bitmap, whole, area);
		else
			port.drawBitmapRect (bitmap, URect (0, 0, bitmap->getWidth (), bitmap->getHeight ()), whole, 0);
	}
	else if (UScheme* scheme = getScheme ())
		scheme->drawSeparatorBar (port, whole, !isVertical ());
}

//------------------------------------------------------------------------
// USeparator
//------------------------------------------------------------------------
bool USeparator::drawFrame (URect& area)
{
	// The whole view is painted whatever area was passed in, background first and the scheme's
	// separator over it.
	URect whole (0, 0, getWidth (), getHeight ());
	UView::draw (whole);
	if (UScheme* scheme = getScheme ())
	{
		UDrawPort port (this);
		scheme->drawSeparator (port, whole);
	}
	return true;
}

bool USeparator::setFrame (const URect& newFrame, bool invalidate)
{
	// The old frame must be copied before the base call, which may change it.
	const URect before (getFrame ());
	bool result = UView::setFrame (newFrame, invalidate);
	// The separator is repainted in full when its frame really changed. The class qualifier is
	// required because the parameter named invalidate hides the method.
	if (invalidate && before.differs (getFrame ()))
		UView::invalidate ();
	return result;
}
