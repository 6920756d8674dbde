/*
 * Shows and edits a range between two values, with one bitmap slider per end and bands of a shared
 * bitmap drawn beneath them. The view holds a reference to both values and observes them. A press
 * on a handle goes to that slider; elsewhere it moves the nearer end or drags the whole range,
 * while wheel messages arrive through an overlay. Changes come back through updateFrom, which
 * repaints and, during a click, keeps the ends from crossing if the style forbids it. The mouse
 * and wheel code does nothing to the values unless both are present and enabled.
 */
#include "ui/controls/urangeslider.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uknobmode.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ubitmapslider.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "values/uvalue.h"
#include "values/valueflags.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (RangeSliderMouseWheelOverlay, &UView::metaClass, 1);
DEFINE_FCLASS (URangeSliderView, &UView::metaClass, 1);

namespace {

// Refreshes the modifiers on each call, so pressing or letting go of a key in mid-drag counts at
// the next step. Without a controller no modifier is held.
int32 rangeSliderModifiers ()
{
	UController* controller = UController::instance ();
	if (!controller)
		return 0;
	controller->updateModifiers ();
	return controller->getModifiers ();
}

// Exchanges the value in a slot together with its reference and observer link. The new value is
// retained before the old one is released, because both may be the same object and releasing first
// could delete it. A null v just empties the slot.
void rangeSliderHold (UValue*& slot, UValue* v, CmObject* observer)
{
	if (v)
	{
		v->addRef ();
		v->addDependent (observer);
	}
	if (slot)
	{
		slot->removeDependent (observer);
		slot->release ();
	}
	slot = v;
}

float rangeSliderClamp (float v)
{
	// Written as a negated comparison so that NaN, for which every comparison is false, becomes 0
	// too.
	if (!(v >= 0.f))
		return 0.f;
	return v > 1.f ? 1.f : v;
}

} // namespace

//--- RangeSliderMouseWheelOverlay ---------------------------------------------------

RangeSliderMouseWheelOverlay::RangeSliderMouseWheelOverlay (const URect& frame, URangeSliderView* view)
: UView (frame), rangeView (view)
{
}

int32 RangeSliderMouseWheelOverlay::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Wheel") && rangeView)
	{
		UPoint mouse;
		// Without a mouse position (0, 0) stands in: the low end of a horizontal view, the high
		// end of a vertical one.
		if (!rangeView->getMousePosition (mouse))
			mouse = UPoint (0, 0);
		rangeView->wheel (message->getFloat ("Distance"), message->getInt ("Inverted") != 0, mouse);
		return 1;
	}
	return UView::handleMessage (message);
}

//--- URangeSliderView ---------------------------------------------------------------

URangeSliderView::URangeSliderView () = default;

// The order matters: the range bitmap must exist before it is fitted, and the values and the
// handle bitmap before build hands them to the sliders.
URangeSliderView::URangeSliderView (const URect& rect, int32 rangeStyle, UValue* lowerValue, UBitmap* handle,
                                    UBitmap* range, UValue* upperValue, const UPoint& margin)
: UView (rect), style (rangeStyle), offset (margin)
{
	rangeSliderHold (lower, lowerValue, this);
	rangeSliderHold (upper, upperValue, this);
	if (style & kNoReverse)
		rangeFlags |= kNoCrossing;
	const int32 w = rect.getWidth (), h = rect.getHeight ();
	if (range)
	{
		range->addRef ();
		rangeBitmap = range;
	}
	else
	{
		// Five bands of the view's size along the bands' direction.
		const bool vertical = isVertical ();
		// Bands lie side by side in a vertical view and one below the other in a horizontal one: a
		// 100 x 10 horizontal view gets a 100 x 50 bitmap.
		rangeBitmap = new UBitmap (vertical ? UPoint (w * 5, h) : UPoint (w, h * 5), 0);
		UOffscreen device (rangeBitmap);
		const int32 colours[5] = {0, 0, 19, 13, 0};
		for (int32 band = 0; band < 5; ++band)
		{
			device.setBrush (UBrush (UColor (colours[band])));
			device.drawRect (vertical ? URect (band * w, 0, (band + 1) * w, h) : URect (0, band * h, w, (band + 1) * h));
		}
	}
	if (style & (kRespectWidth | kRespectHeight))
		fitRangeBitmap ();
	if (handle)
	{
		handle->addRef ();
		handleBitmap = handle;
	}
	else
	{
		const int32 side = isVertical () ? w : h;
		handleBitmap = new UBitmap (UPoint (side, side), 0);
		handleBitmap->colorize (UColor (18), 0);
	}
	build ();
}

// The copy shares the values and bitmaps, with references of its own, but builds new sliders. Only
// kNoCrossing is taken over from the flags, so a copy made during a click does not believe it is
// handling one.
URangeSliderView::URangeSliderView (const URangeSliderView& other)
: UView (other), style (other.style), offset (other.offset), rangeFlags (other.rangeFlags & kNoCrossing)
{
	rangeSliderHold (lower, other.lower, this);
	rangeSliderHold (upper, other.upper, this);
	if ((rangeBitmap = other.rangeBitmap))
		rangeBitmap->addRef ();
	if ((handleBitmap = other.handleBitmap))
		handleBitmap->addRef ();
	build ();
}

URangeSliderView::~URangeSliderView ()
{
	rangeSliderHold (lower, nullptr, this);
	rangeSliderHold (upper, nullptr, this);
	if (rangeBitmap)
		rangeBitmap->release ();
	if (handleBitmap)
		handleBitmap->release ();
}

// Creates both sliders over the full view area, so values, bitmap and style have to be set before.
// The style bits are translated one by one because the sliders have constants of their own.
void URangeSliderView::build ()
{
	const URect all (0, 0, frame.getWidth (), frame.getHeight ());
	uint32 sliderStyle = USlider::kMouseTransparent;
	if (style & kVertical)
		sliderStyle |= USlider::kVertical;
	if (style & kHorizontal)
		sliderStyle |= USlider::kHorizontal;
	if (style & kNoReverse)
		sliderStyle |= USlider::kNoReverse;
	if (style & kJump)
		sliderStyle |= USlider::kJump;
	if (style & kRelative)
		sliderStyle |= USlider::kRelative;
	lowerSlider = new UBitmapSlider (all, sliderStyle, lower, handleBitmap, nullptr, UPoint ());
	upperSlider = new UBitmapSlider (all, sliderStyle, upper, handleBitmap, nullptr, UPoint ());
	for (UBitmapSlider* slider : {lowerSlider, upperSlider})
	{
		// Each slider is to run its drag inside the mouse call, so that kHandlingClick, which is
		// cleared when onMouseDown returns, covers the whole drag.
		slider->setRunsLocalLoop (true);
		addView (slider); // the view tree takes the reference
	}
	addView (new RangeSliderMouseWheelOverlay (all, this));
}

void URangeSliderView::fitRangeBitmap ()
{
	const int32 w = frame.getWidth (), h = frame.getHeight ();
	UBitmap* source = rangeBitmap;
	const int32 bw = source->getWidth (), bh = source->getHeight ();
	// Records the unfitted bitmap before a fitted copy takes its place; an attribute already there
	// is kept.
	if (!hasAttribute ("Bitmap"))
		setAttributeObject ("Bitmap", source, 2);
	if (style & kRespectHeight)
	{
		const int32 band = bh / 5;
		if (band > 0 && band != h)
		{
			// Each band to the view's height, its top and bottom margins kept.
			const int32 margin = std::max (0, std::min (16, band / 10 - 1));
			auto* fitted = new UBitmap (UPoint (bw, 5 * h), 0);
			{
				UOffscreen device (fitted);
				for (int32 i = 0; i < 5; ++i)
				{
					const int32 s = i * band, d = i * h;
					device.drawBitmapRect (source, URect (0, s, bw, s + margin), URect (0, d, bw, d + margin), 0);
					device.drawBitmapRect (source, URect (0, s + margin, bw, s + band - margin),
					                       URect (0, d + margin, bw, d + h - margin), 0);
					device.drawBitmapRect (source, URect (0, s + band - margin, bw, s + band),
					                       URect (0, d + h - margin, bw, d + h), 0);
				}
			}
			rangeBitmap->release ();
			rangeBitmap = fitted;
		}
	}
	if (style & kRespectWidth)
	{
		// Read again, since the height step may have replaced and released the bitmap; with both
		// styles the width is fitted from its result.
		UBitmap* current = rangeBitmap;
		const int32 cw = current->getWidth (), ch = current->getHeight ();
		if (cw > 0 && cw != w)
		{
			// From a width of 2 up, at least two columns are left between the margins to stretch:
			// a width of 20 gives a margin of 9.
			const int32 margin = std::max (0, std::min (16, cw / 2 - 1));
			auto* fitted = new UBitmap (UPoint (w, ch), 0);
			{
				UOffscreen device (fitted);
				device.drawBitmapRect (current, URect (0, 0, margin, ch), URect (0, 0, margin, ch), 0);
				device.drawBitmapRect (current, URect (margin, 0, cw - margin, ch), URect (margin, 0, w - margin, ch), 0);
				device.drawBitmapRect (current, URect (cw - margin, 0, cw, ch), URect (w - margin, 0, w, ch), 0);
			}
			rangeBitmap->release ();
			rangeBitmap = fitted;
		}
	}
}

// Replaces both values or neither. It also refuses when a slot is empty, so a view that was built
// without values, or has lost one, cannot be filled here. The sliders switch first, while the view
// still holds the old values.
bool URangeSliderView::setValues (UValue* newLower, UValue* newUpper)
{
	if (!lower || !upper || !newLower || !newUpper)
		return false;
	if (lowerSlider)
		lowerSlider->setValue (newLower);
	if (upperSlider)
		upperSlider->setValue (newUpper);
	rangeSliderHold (lower, newLower, this);
	rangeSliderHold (upper, newUpper, this);
	invalidate ();
	return true;
}

void URangeSliderView::updateFrom (CmObject* sender, int32 message)
{
	// A null sender would match an empty slot, hence the last test.
	if ((sender == lower || sender == upper) && sender)
	{
		if (message == UValueFlags::kValueChanged)
		{
			// The end being dragged pushes the other: with lower at 0.7 and upper at 0.5, upper
			// becomes 0.7. If that change reports back here, the ends are equal and neither branch
			// applies. The wheel is not covered, as it limits its own step.
			if ((rangeFlags & kHandlingClick) && (rangeFlags & kNoCrossing))
			{
				// The follow-up changes reach no target.
				const float lo = lower->getNormalized (), hi = upper->getNormalized ();
				if (sender == lower && lo > hi)
					upper->setNormalized (lo);
				else if (sender == upper && hi < lo)
					lower->setNormalized (hi);
			}
			invalidate ();
		}
		else if (message == UValueFlags::kValueDestroyed)
			rangeSliderHold (sender == lower ? lower : upper, nullptr, this);
		return;
	}
	UView::updateFrom (sender, message);
}

//--- Geometry -----------------------------------------------------------------------

bool URangeSliderView::isUpperNearer (const UPoint& where) const
{
	// Splits the view halfway between the ends, measuring from the bottom if vertical. At a width
	// of 200 with ends at 0.2 and 0.6 the middle is 80, so x = 90 picks upper; with the ends
	// crossed it picks lower. If both ends are at 0, upper is chosen, and if both are at 1, lower
	// is for points short of the end, so the chosen end has room to move.
	const bool vertical = isVertical ();
	const float pos = float (vertical ? frame.getHeight () - where.y : where.x);
	const float length = float (vertical ? frame.getHeight () : frame.getWidth ());
	const float lo = lower ? lower->getNormalized () : 0.f, hi = upper ? upper->getNormalized () : 0.f;
	const float middle = length * (lo + hi) / 2.f;
	return (lo <= hi && pos >= middle) || (lo > hi && pos < middle);
}

// Turns a point into a normalized position with the handle's centre under it: width 220, handle 20
// and x = 60 give (60 - 10) / 200 = 0.25. The result may lie outside 0 to 1, so callers clamp what
// they store. The minimum of 1 avoids a division by zero when the handle fills the view.
float URangeSliderView::along (const UPoint& p) const
{
	const int32 h = lowerSlider ? lowerSlider->getHandleSize () : 0;
	const int32 length = isVertical () ? frame.getHeight () : frame.getWidth ();
	const float t = float (std::max (1, length - h));
	return isVertical () ? 1.f - (float (p.y) - float (h) / 2.f) / t : (float (p.x) - float (h) / 2.f) / t;
}

// Uses the same travel length as along, so a pixel counts equally in both directions.
float URangeSliderView::across (const UPoint& p) const
{
	const int32 h = lowerSlider ? lowerSlider->getHandleSize () : 0;
	const int32 length = isVertical () ? frame.getHeight () : frame.getWidth ();
	const float t = float (std::max (1, length - h));
	// Up (horizontal) or right (vertical) counts positive: it narrows.
	return isVertical () ? (float (p.x) - float (h) / 2.f) / t : 1.f - (float (p.y) - float (h) / 2.f) / t;
}

//--- Mouse and wheel ----------------------------------------------------------------

bool URangeSliderView::onMouseDown (const UPoint& where)
{
	if (!lowerSlider || !upperSlider || !lower || !upper)
		return false;
	// Keeps the view alive if a notification during the drag removes it. Unmark is declared later
	// and thus destroyed earlier, so it still finds rangeFlags when it clears the mark on any
	// return.
	auto keep = sharePtr (this);
	rangeFlags |= kHandlingClick;
	struct Unmark
	{
		int32& flags;
		~Unmark () { flags &= ~kHandlingClick; }
	} unmark {rangeFlags};
	// One disabled end locks both, and the click is still taken.
	if (!lower->isEnabled () || !upper->isEnabled ())
		return true;
	UBitmapSlider* nearer = isUpperNearer (where) ? upperSlider : lowerSlider;
	if (nearer->isResetClick ())
	{
		nearer->getValue ()->resetToDefault ();
		return true;
	}
	if (UView::onMouseDown (where))
		return true; // a handle: that end's own drag
	const float lo = lower->getNormalized (), hi = upper->getNormalized ();
	const float p = isVertical () ? 1.f - float (where.y) / float (std::max (1, frame.getHeight ()))
	                              : float (where.x) / float (std::max (1, frame.getWidth ()));
	// The second half covers crossed ends. With ends at 0.3 and 0.7, a press at 0.5 is inside and
	// drags the whole range.
	const bool inRange = (p > lo && p < hi) || (p > hi && p < lo);
	// Both ends are opened for editing whichever path follows, so each path has to close both.
	lower->beginEdit ();
	upper->beginEdit ();
	if (!inRange && ((sliderMode () == 0 && (style & kRelative) == 0) || (style & kJump)))
	{
		// The handle's centre comes to lie under the pointer, within the limits of the travel,
		// which lets the second mouse-down below find it.
		nearer->getValue ()->setNormalizedAndNotify (rangeSliderClamp (along (where)), true);
		lower->endEdit (true);
		upper->endEdit (true);
		UView::onMouseDown (where); // the moved handle goes on with the drag
		return true;
	}
	dragRange (where);
	lower->endEdit (true);
	upper->endEdit (true);
	return true;
}

// Moves both ends along the slider and changes their distance by motion across it. Each step
// starts from the positions at the press, not from the last step, so a range squeezed against the
// edge widens again as the pointer comes back.
void URangeSliderView::dragRange (const UPoint& where)
{
	UController* controller = UController::instance ();
	const float lo = lower->getNormalized (), hi = upper->getNormalized ();
	const float a0 = along (where), c0 = across (where);
	do
	{
		UPoint mouse;
		if (!getMousePosition (mouse))
			break;
		float a = along (mouse), c = across (mouse);
		if (rangeSliderModifiers () == kShiftModifier)
		{
			a = (a - lo) / 10.f + lo;
			c = (c - lo) / 10.f + lo;
		}
		// A quarter of the crosswise motion goes to each end. From 0.2 and 0.6, a delta of 0.1 and
		// a crosswise move of 0.2 give 0.35 and 0.65.
		const float delta = a - a0, widen = 0.25f * (c - c0);
		if (delta != 0.f || widen != 0.f)
		{
			float newUpper = hi + delta - widen, newLower = lo + delta + widen;
			// Ends that would pass each other meet halfway: 0.55 and 0.45 both become 0.5.
			if ((rangeFlags & kNoCrossing) && newUpper < newLower)
				newUpper = newLower = (newUpper + newLower) / 2.f;
			// Lower is written first and can pass the old upper for a moment; should updateFrom
			// push upper along, the next line still sets its final place.
			lower->setNormalizedAndNotify (rangeSliderClamp (newLower), true);
			upper->setNormalizedAndNotify (rangeSliderClamp (newUpper), true);
		}
		// Without a controller the loop ends after one step.
		if (!controller || !controller->trackStep ())
			break;
	} while (getMouseButtons () != 0);
}

void URangeSliderView::wheel (double distance, bool inverted, const UPoint& where)
{
	if (!lower || !upper || !lower->isEnabled () || !upper->isEnabled ())
		return;
	// A distance of 1 moves the end by 0.01 of the full span, downwards unless inverted.
	const double d = inverted ? distance : -distance;
	const float speed = rangeSliderModifiers () == kShiftModifier ? 0.002f : 0.01f;
	const bool upperEnd = isUpperNearer (where);
	const float lo = lower->getNormalized (), hi = upper->getNormalized ();
	// With ends already crossed, the limit below would make the chosen end jump to the other one.
	if (lo > hi && (rangeFlags & kNoCrossing))
		return;
	UValue* end = upperEnd ? upper : lower;
	float v = rangeSliderClamp ((upperEnd ? hi : lo) + float (d) * speed);
	if (rangeFlags & kNoCrossing)
		v = upperEnd ? std::max (v, lo) : std::min (v, hi);
	// A listener may replace or drop the value while it is notified; the extra reference keeps it
	// valid until endEdit.
	auto keep = sharePtr (end);
	end->beginEdit ();
	end->setNormalizedAndNotify (v, true);
	end->endEdit (true);
}

//--- Drawing ------------------------------------------------------------------------

void URangeSliderView::drawBand (UDrawPort& port, int32 band, int32 from, int32 to)
{
	// Source and target have the same coordinates along the slider, so a band is uncovered rather
	// than stretched as the ends move. For a horizontal bitmap 100 high, band 3 is rows 60 to 80,
	// drawn at 0 to 20. Empty spans are skipped.
	if (to <= from)
		return;
	if (!isVertical ())
	{
		const int32 s = rangeBitmap->getHeight () / 5;
		port.drawBitmapRect (rangeBitmap, URect (from, band * s, to, (band + 1) * s), URect (from, 0, to, s), 0);
	}
	else
	{
		const int32 s = rangeBitmap->getWidth () / 5;
		port.drawBitmapRect (rangeBitmap, URect (band * s, from, (band + 1) * s, to), URect (0, from, s, to), 0);
	}
}

void URangeSliderView::draw (const URect& area)
{
	if (rangeBitmap && lower && upper)
	{
		UDrawPort port (this);
		const float lo = lower->getNormalized (), hi = upper->getNormalized ();
		int32 band = kBandRange;
		if (!isVertical ())
		{
			const int32 w = frame.getWidth ();
			// The offset is kept free on both sides: width 200, offset 10 and 0.25 give 180 * 0.25
			// + 10 = 55.
			int32 xl = int32 (float (w - 2 * offset.x) * lo + float (offset.x));
			int32 xh = int32 (float (w - 2 * offset.x) * hi + float (offset.x));
			if (xh < xl)
			{
				std::swap (xl, xh);
				band = kBandCrossed;
			}
			// The background covers the area to repaint first; the other bands go over it.
			drawBand (port, kBandBackground, area.left, area.right);
			drawBand (port, kBandBefore, offset.x, xl);
			drawBand (port, band, xl, xh);
			drawBand (port, kBandAfter, xh, rangeBitmap->getWidth () - offset.x);
		}
		else
		{
			// Measured from the bottom.
			const int32 h = frame.getHeight ();
			// A height of 200 with offset 10 puts 0.25 at 200 - 55 = 145. A larger value means a
			// smaller y, so here the ends are crossed when yh is greater than yl.
			int32 yl = h - int32 (float (h - 2 * offset.y) * lo + float (offset.y));
			int32 yh = h - int32 (float (h - 2 * offset.y) * hi + float (offset.y));
			if (yh > yl)
			{
				std::swap (yl, yh);
				band = kBandCrossed;
			}
			drawBand (port, kBandBackground, area.top, area.bottom);
			drawBand (port, kBandBefore, yl, rangeBitmap->getHeight () - offset.y);
			drawBand (port, band, yh, yl);
			drawBand (port, kBandAfter, offset.y, yh);
		}
		// Dimmed only when both ends are disabled, though a single disabled end already stops
		// mouse and wheel.
		if (!lower->isEnabled () && !upper->isEnabled ())
			drawDisabledSliderDimming (port, area);
	}
	UView::draw (area);
}
