/*
 * Turns mouse and key input on stacked slider handles into edits of a break-point set, and keeps
 * the set's order, the focus, the handles and the previews in step. A drag goes straight from a
 * slider's value to its point, while adding and removing go through queued messages that
 * handleMessage carries out. The selected flag on the points is the only record of the focus, so
 * focusedPoint searches for it each time. Sliders are throwaway views: after a structural change
 * buildSliders makes them all anew from the set. Links between point and slider, and between set
 * and coordinator, run both ways and are undone only by the side that still holds them.
 */
#include "editors/meters/breakpointcontrols.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "editors/meters/breakpoints.h"
#include "editors/meters/meterbitmapprovider.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "values/umiscvalues.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (CBreakPointSetCoordinator, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (CColorBreakPointSetCoordinator, &CBreakPointSetCoordinator::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (CBreakPointSetControl, &UControl::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (CBreakPointSetDisplay, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (CBreakPointSlider, &USlider::metaClass, 1);

namespace {

// Slider units for positions 0 to 1, so 2500 means 0.25. handleMessage divides by a literal
// 10000.0f, which must change together with this constant.
constexpr int32 kBreakPointSliderRange = 10000;

// onMouseDown receives only a point, so the held keys are asked of the controller. Without a
// controller the result is 0 and the click counts as a plain one.
int32 breakPointModifiers ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getModifiers () : 0;
}

// Takes over the caller's new message. With no messenger there is no queue to put it in, so it is
// released here and the request is dropped.
void breakPointPost (CmObject* target, FMessage* message)
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<FObject*> (target), message);
	else
		message->release ();
}

} // namespace

//------------------------------------------------------------------------
// CBreakPointSetCoordinator
//------------------------------------------------------------------------
CBreakPointSetCoordinator::CBreakPointSetCoordinator (CBreakPointSet* set, CmContainer* sets) : set (set), sets (sets)
{
	displays.reserve (10);
	// Inside this body the name means the parameter, which equals the member at this point. Either
	// argument may be null, and the other methods check for that.
	if (set)
	{
		set->addRef ();
		set->setCoordinator (this);
	}
	if (sets)
		sets->addRef ();
}

CBreakPointSetCoordinator::~CBreakPointSetCoordinator ()
{
	// Queued messages name this object as their target, so they are withdrawn before anything is
	// torn down.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<FObject*> (this));
	if (set)
	{
		// Another coordinator may have linked itself to the set since, and its link must stay.
		if (set->getCoordinator () == this)
			set->setCoordinator (nullptr);
		set->release ();
		set = nullptr;
	}
	if (sets)
		sets->release ();
}

void CBreakPointSetCoordinator::removeDisplay (CBreakPointSetDisplay* display)
{
	// Takes out every entry equal to the pointer; one that was never added leaves the list as it
	// was.
	displays.erase (std::remove (displays.begin (), displays.end (), display), displays.end ());
}

CBreakPoint* CBreakPointSetCoordinator::focusedPoint () const
{
	if (set)
		for (int32 i = 0, n = set->size (); i < n; i++)
			if (CBreakPoint* point = set->pointAt (i); point && point->isSelected ())
				return point;
	return nullptr;
}

// Passing null deselects every point. Going through the whole set keeps at most one point
// selected, which focusedPoint relies on when it returns the first selected one.
void CBreakPointSetCoordinator::selectPoint (CBreakPoint* point)
{
	if (!set)
		return;
	for (int32 i = 0, n = set->size (); i < n; i++)
		if (CBreakPoint* p = set->pointAt (i))
			p->setSelected (p == point);
	pointSelected (point);
}

void CBreakPointSetCoordinator::pointSelected (CBreakPoint* point)
{
	CBreakPointSlider* slider = point ? point->getSlider () : nullptr;
	// A point may have no slider yet, as in addPoint before buildSliders has run, and then there
	// is nothing to raise.
	if (!slider || !slider->getParent ())
		return;
	UView* parent = slider->getParent ();
	parent->removeView (slider);
	parent->addView (slider);
}

void CBreakPointSetCoordinator::changed (bool resort)
{
	if (resort)
		sortSet ();
	// The rectangle starts at 0, 0 because drawing is relative to the view itself; only the size
	// is taken from the client rectangle.
	for (CBreakPointSetDisplay* display : displays)
		display->redrawRect (URect (0, 0, display->getClientRect ().getWidth (), display->getClientRect ().getHeight ()));
	if (control)
		control->invalidate ();
}

void CBreakPointSetCoordinator::selectNext ()
{
	CBreakPoint* focus = focusedPoint ();
	if (!focus)
		return;
	// A focused point proves that the set exists and is not empty, so the remainder below never
	// divides by zero.
	const int32 n = set->size ();
	const int32 index = set->indexOf (focus);
	selectPoint (set->pointAt ((index + 1) % n));
	changed (false);
}

void CBreakPointSetCoordinator::selectPrevious ()
{
	CBreakPoint* focus = focusedPoint ();
	if (!focus)
		return;
	const int32 n = set->size ();
	const int32 index = set->indexOf (focus);
	// Adding n before subtracting keeps the index from going negative: with 4 points, index 0
	// gives (0 + 4 - 1) % 4 = 3, the last point.
	selectPoint (set->pointAt ((index + n - 1) % n));
	changed (false);
}

void CBreakPointSetCoordinator::detachSlider (CBreakPoint* point)
{
	// The point's release of its slider is then the slider's last.
	if (CBreakPointSlider* slider = point->getSlider (); slider && slider->getParent ())
		slider->getParent ()->removeView (slider);
}

void CBreakPointSetCoordinator::removePoint (CBreakPoint* point)
{
	if (!set || !point || set->size () <= 1 || set->indexOf (point) < 0)
		return;
	// The focus moves while the point is still in the list, because selectNext needs its index to
	// find the neighbour.
	if (point == focusedPoint ())
		selectNext ();
	if (point->getFlags () & CBreakPoint::kPermanent)
		return;
	// The slider leaves the control before the set lets go of the point it refers to.
	detachSlider (point);
	set->remove (point);
	changed (true);
}

void CBreakPointSetCoordinator::removeAllPoints ()
{
	// Index 0 is taken each time, since the rest move up. removePoint can't be used here, as it
	// refuses the last point and permanent ones.
	if (set)
		while (set->size () > 0)
		{
			if (CBreakPoint* point = set->pointAt (0))
				detachSlider (point);
			set->removeAt (0);
			changed (true);
		}
	resetDefaults ();
	refresh ();
}

void CBreakPointSetCoordinator::addPoint (CBreakPoint* point)
{
	if (!set || !point)
		return;
	set->append (point);
	selectPoint (point);
	changed (true);
}

void CBreakPointSetCoordinator::exchange (int32 a, int32 b)
{
	if (a == b)
		return;
	CmObject* first = set->at (a);
	CmObject* second = set->at (b);
	set->replaceAt (a, second);
	set->replaceAt (b, first);
}

// Quicksort on list indices: the middle element is the pivot, m marks the end of the smaller ones,
// the left part recurses and the right part loops. For 30, 10, 20 the pivot 10 goes to the front
// and stays; the next pass takes 30 as pivot, moves 20 before it and ends with 10, 20, 30.
// Elements must not be null, as compare is called on them.
void CBreakPointSetCoordinator::rangeSort (int32 first, int32 last)
{
	while (first < last)
	{
		exchange (first, (first + last) / 2);
		int32 m = first;
		for (int32 i = first + 1; i <= last; i++)
			if (set->at (i)->compare (set->at (first)) < 0)
				exchange (++m, i);
		exchange (first, m);
		rangeSort (first, m - 1);
		first = m + 1;
	}
}

void CBreakPointSetCoordinator::sortSet ()
{
	if (!set)
		return;
	// Borrowing while elements are exchanged, so replacing releases nothing.
	const int16 mode = set->ownership;
	set->ownership = CmContainer::kBorrows;
	// An empty set gives the range 0 to -1, which the loop in rangeSort skips.
	rangeSort (0, set->size () - 1);
	set->ownership = mode == CmContainer::kOwns ? CmContainer::kOwns : CmContainer::kBorrows;
}

void CBreakPointSetCoordinator::nudge (int32 steps, bool shift)
{
	CBreakPoint* focus = focusedPoint ();
	if (!focus || !control || !focus->getSlider ())
		return;
	if (shift)
		steps *= 10;
	const int32 travel = control->getClientRect ().getHeight () - focus->getSlider ()->getHandleSize ();
	if (travel <= 0)
		return;
	// Slider units per pixel of handle travel. A control 220 high with a handle of 20 has 200
	// pixels of travel, so one step is 10000 / 200 = 50 units, and 500 with Shift.
	const int32 unit = kBreakPointSliderRange / travel;
	if (UValue* value = focus->getSlider ()->getValue ())
		value->setValueAndNotify (value->getValue () + steps * unit);
}

void CBreakPointSetCoordinator::removeAllSliders ()
{
	if (control)
		control->removeAllViews ();
}

void CBreakPointSetCoordinator::buildSliders ()
{
	if (!control || !set)
		return;
	// Old sliders go first, otherwise each rebuild would stack a second handle on every point.
	removeAllSliders ();
	const URect whole (0, 0, control->getClientRect ().getWidth (), control->getClientRect ().getHeight ());
	for (int32 i = 0, n = set->size (); i < n; i++)
		if (CBreakPoint* point = set->pointAt (i))
		{
			if (auto* dual = FCast<CDualColorBreakPoint> (point))
				dual->setMeterMode (set->getMode ());
			control->addView (new CBreakPointSlider (whole, point, this));
		}
}

void CBreakPointSetCoordinator::refresh ()
{
	// A control outside any window is left without sliders here; its attached method calls refresh
	// again once it has a window.
	if (!control || control->getWindow ())
		buildSliders ();
	CBreakPoint* focus = focusedPoint ();
	if (!focus && set)
		focus = set->pointAt (0);
	// Selecting comes after the sliders are built, because it raises the focused point's slider
	// and that has to exist. A set without a selected point gets its first one as focus.
	if (focus)
		selectPoint (focus);
	for (CBreakPointSetDisplay* display : displays)
		if (display->getWindow ())
			display->invalidate ();
}

void CBreakPointSetCoordinator::switchToMode (int32 mode)
{
	if (!sets || !set)
		return;
	for (int32 i = 0, n = sets->size (); i < n; i++)
	{
		auto* candidate = FCast<CBreakPointSet> (static_cast<FObject*> (sets->at (i)));
		if (!candidate || candidate->getMode () != mode)
			continue;
		if (candidate != set)
		{
			// The sliders refer to points of the old set, so they go before that set is unlinked
			// and released.
			removeAllSliders ();
			if (set->getCoordinator () == this)
				set->setCoordinator (nullptr);
			set->release ();
			set = candidate;
			set->addRef ();
			set->setCoordinator (this);
		}
		// Also reached when the matching set is already the shown one, which then just gets new
		// sliders and a repaint.
		refresh ();
		return;
	}
}

void CBreakPointSetCoordinator::postCreate (int32 value)
{
	auto* message = new FMessage (kCreateBreakPoint);
	message->setInt ("value", value);
	breakPointPost (this, message);
}

void CBreakPointSetCoordinator::postRemove (CBreakPoint* point)
{
	auto* message = new FMessage (kRemoveBreakPoint);
	message->setObject ("breakpoint", static_cast<FObject*> (point));
	breakPointPost (this, message);
}

// Returns 1 for the three messages handled here and 0 for others, including null.
int32 CBreakPointSetCoordinator::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	FMessenger* messenger = FMessenger::instance ();
	if (message->hasId (kCreateBreakPoint))
	{
		if (messenger)
		{
			// The filter withdraws further create requests still queued for this object, so
			// several clicks before the main loop runs add one point.
			auto filter = IPtr<FMessage>::adopt (new FMessage (kCreateBreakPoint));
			messenger->removeMessages (static_cast<FObject*> (this), filter.get ());
		}
		int64 value = 0;
		message->getInt ("value", value);
		if (CBreakPoint* point = createBreakPoint ())
		{
			// The position is set before addPoint, which sorts by it. A value of 2500 becomes
			// 0.25, and values outside 0 to 10000 are clamped first.
			point->setPosition (float (std::clamp<int64> (value, 0, kBreakPointSliderRange)) / 10000.0f);
			addPoint (point);
			buildSliders ();
		}
		return 1;
	}
	if (message->hasId (kRemoveBreakPoint))
	{
		// Removal takes a second trip through the queue: this message only posts the delete
		// message, which does the work.
		auto* forward = new FMessage (kDeleteBreakPoint);
		forward->setObject ("breakpoint", message->getObject ("breakpoint"));
		breakPointPost (this, forward);
		return 1;
	}
	if (message->hasId (kDeleteBreakPoint))
	{
		if (messenger)
		{
			auto filter = IPtr<FMessage>::adopt (new FMessage (kDeleteBreakPoint));
			messenger->removeMessages (static_cast<FObject*> (this), filter.get ());
		}
		// Only a point of the shown set is taken: a stale message names
		// nothing the coordinator could remove.
		FUnknown* object = message->getObject ("breakpoint");
		if (set && object)
			for (int32 i = 0, n = set->size (); i < n; i++)
				if (CBreakPoint* point = set->pointAt (i); point && static_cast<FObject*> (point) == object)
				{
					removePoint (point);
					// Runs even when removePoint refused, so the handles match the set either way.
					buildSliders ();
					break;
				}
		return 1;
	}
	return 0;
}

//------------------------------------------------------------------------
// CColorBreakPointSetCoordinator
//------------------------------------------------------------------------
CColorBreakPointSetCoordinator::CColorBreakPointSetCoordinator (CBreakPointSet* set, UColorValue* colorValue,
                                                                CmContainer* sets)
    : CBreakPointSetCoordinator (set, sets), colorValue (colorValue)
{
	if (colorValue)
	{
		colorValue->addRef ();
		colorValue->setTarget (this, kColorTag, false);
		colorValue->setColor (UColor (8), false);
	}
}

CColorBreakPointSetCoordinator::~CColorBreakPointSetCoordinator ()
{
	if (colorValue)
	{
		// The value may have been given another target meanwhile, and that one is kept.
		if (colorValue->getTargetObject () == this)
			colorValue->setTarget (nullptr, 0, false);
		colorValue->release ();
	}
}

CBreakPoint* CColorBreakPointSetCoordinator::createBreakPoint ()
{
	// Position 0 is only a start; handleMessage sets the requested one before the point joins the
	// set.
	return new CDualColorBreakPoint (UColor (24), UColor (24), 0, 0.0f);
}

void CColorBreakPointSetCoordinator::drawSet (UDrawDevice& device, const URect& rect)
{
	MeterBitmapProvider::drawGradient (device, rect, set);
}

void CColorBreakPointSetCoordinator::selectPoint (CBreakPoint* point)
{
	CBreakPointSetCoordinator::selectPoint (point);
	// Set without notification, so showing a point's colour does not come back through updateFrom
	// as an edit.
	if (colorValue && point)
		if (auto* colored = FCast<CColorBreakPoint> (point))
			colorValue->setColor (colored->getColor (), false);
}

void CColorBreakPointSetCoordinator::updateFrom (CmObject* sender, int32 message)
{
	if (!colorValue || sender != colorValue || message != 1)
		return;
	if (auto* focus = FCast<CColorBreakPoint> (focusedPoint ()))
	{
		UColor color;
		colorValue->getColor (color);
		focus->setColor (color);
	}
}

//------------------------------------------------------------------------
// CBreakPointSetControl
//------------------------------------------------------------------------
CBreakPointSetControl::CBreakPointSetControl (const URect& frame, CBreakPointSetCoordinator* coordinator)
    : UControl (frame, nullptr, nullptr, 0), coordinator (coordinator)
{
	if (coordinator)
		coordinator->setControl (this);
}

CBreakPointSetControl::~CBreakPointSetControl ()
{
	// The sliders go while the coordinator, and through it the set with their points, is still
	// held.
	removeAllViews ();
	if (coordinator)
	{
		if (coordinator->getControl () == this)
			coordinator->setControl (nullptr);
		// Balances the reference taken over from the creator; the constructor adds none of its
		// own.
		coordinator->release ();
	}
}

bool CBreakPointSetControl::onKeyDown (const UKeyCode& key)
{
	if (!coordinator)
		return UControl::onKeyDown (key);
	const bool shift = (key.modifiers & kShiftModifier) != 0;
	switch (key.virtualKey)
	{
		case kVKeyTab:
			shift ? coordinator->selectPrevious () : coordinator->selectNext ();
			return true;
		case kVKeyLeft:
		// Higher slider values lie further down, so Down adds and Up subtracts.
		case kVKeyDown: coordinator->nudge (1, shift); return true;
		case kVKeyUp:
		case kVKeyRight: coordinator->nudge (-1, shift); return true;
		default: return UControl::onKeyDown (key);
	}
}

bool CBreakPointSetControl::attached (UView* parent)
{
	// The base class runs first, so that getWindow below already sees the new parent.
	const bool result = UControl::attached (parent);
	if (coordinator && getWindow ())
		coordinator->refresh ();
	return result;
}

//------------------------------------------------------------------------
// CBreakPointSetDisplay
//------------------------------------------------------------------------
CBreakPointSetDisplay::CBreakPointSetDisplay (const URect& frame, CBreakPointSetCoordinator* coordinator)
    : UView (frame), coordinator (coordinator)
{
	if (coordinator)
		coordinator->addDisplay (this);
}

CBreakPointSetDisplay::~CBreakPointSetDisplay ()
{
	// The display holds a plain pointer and no reference, so the coordinator has to outlive it.
	if (coordinator)
		coordinator->removeDisplay (this);
}

void CBreakPointSetDisplay::draw (const URect& area)
{
	UDrawPort port (this);
	// The whole view is painted whatever area was asked for, so the gradient is always laid out
	// over the full size.
	const URect whole (0, 0, getClientRect ().getWidth (), getClientRect ().getHeight ());
	port.setBrush (UBrush (UColor (0)));
	port.drawRect (whole);
	if (coordinator)
		coordinator->drawSet (port, whole);
}

//------------------------------------------------------------------------
// CBreakPointSlider
//------------------------------------------------------------------------
CBreakPointSlider::CBreakPointSlider (const URect& frame, CBreakPoint* point, CBreakPointSetCoordinator* coordinator)
    : USlider (frame, kVerticalSmallReversed | kTouch, int32 (point->getPosition () * kBreakPointSliderRange), 0,
               kBreakPointSliderRange),
      point (point), coordinator (coordinator)
{
	point->setSlider (this);
	setHandleSize (point->getHandleSize ());
	// With the point as target, a drag reaches it directly, without the coordinator in between.
	if (UValue* value = getValue ())
		value->setTarget (point, 0, false);
}

CBreakPointSlider::~CBreakPointSlider ()
{
	if (UValue* value = getValue (); value && value->getTargetObject () == point)
		value->setTarget (nullptr, 0, false);
	// A rebuilt slider may already have taken this one's place at the point, and its link must not
	// be cleared.
	if (point && point->getSlider () == this)
		point->setSlider (nullptr);
}

void CBreakPointSlider::setPointGone ()
{
	// The target is compared while the pointer is still known. Once it is null, drawHandle paints
	// nothing and onMouseDown declines clicks.
	if (UValue* value = getValue (); value && value->getTargetObject () == point)
		value->setTarget (nullptr, 0, false);
	point = nullptr;
}

void CBreakPointSlider::drawHandle (UDrawPort& port, const URect& handle)
{
	if (point)
		point->drawHandle (port, handle);
}

bool CBreakPointSlider::onMouseDown (const UPoint& where)
{
	if (!point || !coordinator)
		return false;
	// Focus goes to the control, not the slider, because the control handles Tab and the arrow
	// keys.
	if (CBreakPointSetControl* control = coordinator->getControl ())
		control->takeFocus ();
	const int32 modifiers = breakPointModifiers ();
	URect handle;
	UValue* value = getValue ();
	getHandleRect (value ? value->getNormalized () : 0.0f, handle, nullptr);
	const bool inHandle = handle.contains (where);
	const int32 h = handle.bottom - handle.top;
	URect lowerRect (handle);
	lowerRect.top = handle.top + h / 2 - 2;
	lowerRect.bottom = lowerRect.top + h / 2 - 2;
	if (inHandle)
	{
		if (auto* dual = FCast<CDualColorBreakPoint> (point))
		{
			// The half is chosen before selectPoint, since the colour coordinator then shows the
			// point's active colour.
			dual->setSecondColorActive (lowerRect.contains (where));
			coordinator->selectPoint (point);
			invalidate ();
		}
		if (modifiers & kCommandModifier)
		{
			// Posted because removal rebuilds the sliders, which would take this one away while
			// its own method is running.
			coordinator->postRemove (point);
			return true;
		}
	}
	else if (coordinator->getSet () && coordinator->getSet ()->pointAt (0) == point && (modifiers & kOptionModifier))
	{
		const int32 height = getClientRect ().getHeight ();
		const int32 travel = height - getHandleSize ();
		// Half a handle is subtracted so that the new handle is centred on the click. With height
		// 220 and handle 20, a click at y = 60 gives (60 - 10) / 200 = 0.25, posted as 2500.
		float fraction = travel > 0 ? float (where.y - getHandleSize () / 2) / float (travel) : 0.0f;
		fraction = std::clamp (fraction, 0.0f, 1.0f);
		coordinator->postCreate (int32 (float (kBreakPointSliderRange) * fraction));
		return true;
	}
	// A fixed point swallows clicks on its handle without starting a drag and declines those
	// beside it.
	if (point->getFlags () & CBreakPoint::kFixed)
		return inHandle;
	if (!inHandle)
		return false;
	return USlider::onMouseDown (where);
}
