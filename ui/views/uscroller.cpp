// Making rectangles visible and auto-scrolling: both compute the wanted
// position of an axis by one rule and only change the scroll values; the
// scroll view then moves its target as for any other change.
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "values/uscrollvalue.h"
#include "ui/views/uscrollview.h"

DEFINE_FCLASS (UScroller, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UScrollView::AnimationTarget, nullptr, 1);

namespace {

// Used by throttleScroll for an interval of zero or less, and passed by makeVisible for kThrottle.
constexpr int32 kDefaultInterval = 40;

int32 nearOf (const Rect& r, bool vertical)
{
	return vertical ? r.top : r.left;
}
int32 farOf (const Rect& r, bool vertical)
{
	return vertical ? r.bottom : r.right;
}

} // namespace

//------------------------------------------------------------------------
// Wanted positions
//------------------------------------------------------------------------

int32 UScrollView::computePosition (bool vertical, const URect& visible, const URect& wanted)
{
	// Only differences between the two rectangles count, so both must be in the same coordinates.
	// A wanted range inside the visible one, or past it on both sides, leaves the position alone.
	// With 100 to 300 visible, a wanted 280 to 340 moves by 40 (far edges meet); a wanted 150 to
	// 400 is longer than the view and moves by 50 (near edges meet).
	UValue* value = vertical ? verticalValue : horizontalValue;
	if (!value)
		return 0;
	int32 cur = value->getValue ();
	int32 vn = nearOf (visible, vertical), vf = farOf (visible, vertical);
	int32 wn = nearOf (wanted, vertical), wf = farOf (wanted, vertical);
	bool atStart = wn < vn && wf < vf;
	bool atEnd = wn > vn && wf > vf;
	if (!atStart && !atEnd)
		return cur;
	int32 step = vertical ? verticalStep : horizontalStep;
	// Not simply value times step: the last step can stop short at the target's end, and the
	// visible rectangle was measured there.
	int32 offset = pixelOffset (vertical);
	int32 delta;
	if (atStart || vf - vn < wf - wn)
		delta = wn - vn; // the near edges meet
	else
		delta = wf - vf; // the far edges meet
	int32 position = offset + delta;
	if (step > 0)
		position /= step;
	if (value->isTypeOf ("UScrollValue", true))
		if (IScrollSnapper* snapper = static_cast<UScrollValue*> (value)->getSnapper ())
		{
			// Going towards the end, a stepped axis that stopped short can compute a position
			// behind the current one: value 4 at step 30, stopped at 110 pixels, plus 5 gives 115
			// / 30 = 3. The snapper is then asked for the other side.
			bool onTheWay = position == cur || (atStart ? position < cur : position > cur);
			position = snapper->snap (position, onTheWay ? IScrollSnapper::kBefore : IScrollSnapper::kAfter);
		}
	return value->constrain (position);
}

int32 UScrollView::computeHorizontalPosition (const URect& visible, const URect& wanted)
{
	return computePosition (false, visible, wanted);
}

int32 UScrollView::computeVerticalPosition (const URect& visible, const URect& wanted)
{
	return computePosition (true, visible, wanted);
}

// Spaces out scrolling per view through a tick stored as an attribute on it; a first call finds
// none and does not wait. With 1000 stored, an interval of 40 and 1015 now, it sleeps 25 ticks and
// stores 1040.
void UScrollView::throttleScroll (UView* view, int32 interval)
{
	if (!view)
		return;
	if (interval <= 0)
		interval = kDefaultInterval;
	uint32 now = UController::getTickCount ();
	if (FStringIDAttribute* stored = view->findAttribute (kLastScroll))
	{
		int32 wait = UController::ticksBetween (now, uint32 (stored->getInt ()) + uint32 (interval));
		if (wait > 0)
		{
			if (UController* controller = UController::instance ())
				controller->sleep (wait);
			now += uint32 (wait);
		}
	}
	view->setInt (kLastScroll, now);
}

//------------------------------------------------------------------------
// Making a rectangle visible
//------------------------------------------------------------------------

bool UScrollView::makeVisible (const URect& rect, int32 flags)
{
	UView* target = getClientView ();
	if (!target)
		return false;
	// Both positions come from the same visible rectangle, so they are computed before either
	// value changes.
	URect visible;
	target->getVisibleRect (visible);
	int32 newV = computeVerticalPosition (visible, rect);
	int32 newH = computeHorizontalPosition (visible, rect);
	UController* controller = UController::instance ();
	if (controller && controller->areAnimationsOn () && (flags & kAnimate))
	{
		UAnimator::flushAnimations (this);
		int32 curV = getVerticalPosition (), curH = getHorizontalPosition ();
		// Channel 0 is the vertical axis and 1 the horizontal one, as setAnimatedValue reads them.
		if (newV != curV)
			UAnimator::animateSigmoid (adoptPtr (new AnimationTarget (this)).get (), 0, kAnimationMs, this, curV, newV);
		if (newH != curH)
			UAnimator::animateSigmoid (adoptPtr (new AnimationTarget (this)).get (), 1, kAnimationMs, this, curH, newH);
		return true;
	}
	// The values may settle elsewhere than asked, so the result compares real positions before and
	// after.
	int32 beforeV = getVerticalPosition (), beforeH = getHorizontalPosition ();
	if (verticalValue)
		verticalValue->setValueAndNotify (newV);
	if (horizontalValue)
		horizontalValue->setValueAndNotify (newH);
	if (getVerticalPosition () == beforeV && getHorizontalPosition () == beforeH)
		return false;
	// The target moves now (the tracking pump's idle step may be skipped
	// when it ran a moment ago), and is painted before the call returns
	// unless it collects updates.
	if (UpdateHandler* handler = UpdateHandler::instance ())
		for (UValue* value : {verticalValue, horizontalValue})
			if (value)
				handler->flushDeferred (static_cast<FObject*> (value));
	if (controller && !target->isCollectingUpdates ())
		controller->trackStep ();
	if (flags & kThrottle)
		throttleScroll (target, kDefaultInterval);
	return true;
}

tresult UScrollView::AnimationTarget::queryInterface (const TUID _iid, void** obj)
{
	if (IValueAnimationTarget::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IValueAnimationTarget*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

bool UScrollView::AnimationTarget::setAnimatedValue (int32 channel, double value)
{
	UScrollView* view = scrollView.get ();
	if (!view)
		return false;
	// A channel other than 0 or 1 changes nothing but still reports true; only a missing scroll
	// view gives false.
	UValue* target = channel == 0 ? view->verticalValue : channel == 1 ? view->horizontalValue : nullptr;
	if (target)
		target->setValueAndNotify ((int32)value);
	return true;
}

//------------------------------------------------------------------------
// UScroller
//------------------------------------------------------------------------

void UScroller::reset ()
{
	scrollView.clear ();
	pendingHorizontal = pendingVertical = 0;
}

// Climbs two levels at a time until the parent or grandparent is a scroll view, then stores how
// far each axis must move to keep the mouse clear of the edges. It returns false when there is
// nothing to scroll.
bool UScroller::prepare (UView* view)
{
	reset ();
	// The view used is always one or two levels below the scroll view.
	UView* used = view;
	UScrollView* found = nullptr;
	while (used && used->getParent ())
	{
		UView* p = used->getParent ();
		if (p->isTypeOf ("UScrollView", true))
		{
			found = static_cast<UScrollView*> (p);
			break;
		}
		UView* g = p->getParent ();
		if (g && g->isTypeOf ("UScrollView", true))
		{
			found = static_cast<UScrollView*> (g);
			break;
		}
		used = g;
	}
	if (!found)
		return false;
	scrollView = found;
	URect visible;
	used->getVisibleRect (visible);
	UPoint m;
	used->getMousePosition (m);
	// With 0 to 200 visible, a margin of 20 and the mouse at 190, the wanted range is 170 to 210,
	// which gives a move of 10.
	URect wanted (m.x - margin, m.y - margin, m.x + margin, m.y + margin);
	pendingVertical = found->computeVerticalPosition (visible, wanted) - found->getVerticalPosition ();
	pendingHorizontal = found->computeHorizontalPosition (visible, wanted) - found->getHorizontalPosition ();
	return pendingHorizontal != 0 || pendingVertical != 0;
}

void UScroller::scroll ()
{
	UScrollView* view = scrollView.get ();
	if (!view)
		return;
	// Changing the values runs dependents that might drop the view, so it is held until the end.
	auto keep = sharePtr (view);
	// Distances are added to the current value, so a change made since prepare is kept. They are
	// not cleared here: another call scrolls by the same amount again.
	if (pendingHorizontal != 0)
		if (UValue* value = view->getHorizontalValue ())
			value->setValueAndNotify (value->getValue () + pendingHorizontal);
	if (pendingVertical != 0)
		if (UValue* value = view->getVerticalValue ())
			value->setValueAndNotify (value->getValue () + pendingVertical);
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->flushDeferred (nullptr);
	UScrollView::throttleScroll (view, margin);
}
