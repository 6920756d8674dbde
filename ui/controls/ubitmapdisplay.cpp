/*
 * Draws a value as one frame of a bitmap strip, as a stepped bar in plain colours, or as the same
 * bar cut from bitmaps. For blinking, updateFrom starts and stops a timer, its messages flip
 * blinkOn, and draw reads that flag. The bar classes share litRect and markerRect, so plain
 * drawing, bitmaps and getLevelEdge follow one geometry. Strip and overlays are held by counted
 * references, while the second value is merely watched and has to be forgotten when it reports its
 * end.
 */
#include "ui/controls/ubitmapdisplay.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/base/utimer.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "values/uvalue.h"
#include "values/valueflags.h"

#include <algorithm>
#include <cstdint>

DEFINE_FCLASS (UBitmapDisplay, &UControl::metaClass, 1);
DEFINE_FCLASS (UDrawnScale, &UControl::metaClass, 1);
DEFINE_FCLASS (UBitmapScale, &UDrawnScale::metaClass, 1);

namespace
{
void bitmapDisplayHold (UBitmap* bitmap)
{
	if (bitmap)
		bitmap->addRef ();
}

// Leaves the slot null, so a second call on it does nothing.
void bitmapDisplayLetGo (UBitmap*& bitmap)
{
	if (bitmap)
		bitmap->release ();
	bitmap = nullptr;
}
} // namespace

//--- UBitmapDisplay ---------------------------------------------------------------

UBitmapDisplay::UBitmapDisplay (const URect& size, UValue* value, UBitmap* strip, uint32 style, UBitmap* overlay,
                                UBitmap* activeOverlay)
: UControl (size, nullptr, value, style), strip (strip), overlay (overlay), activeOverlay (activeOverlay)
{
	bitmapDisplayHold (strip);
	bitmapDisplayHold (overlay);
	bitmapDisplayHold (activeOverlay);
}

UBitmapDisplay::UBitmapDisplay (const UBitmapDisplay& other)
: UControl (other), overlayOffset (other.overlayOffset), strip (other.strip), overlay (other.overlay),
  activeOverlay (other.activeOverlay)
{
	bitmapDisplayHold (strip);
	bitmapDisplayHold (overlay);
	bitmapDisplayHold (activeOverlay);
}

UBitmapDisplay::~UBitmapDisplay ()
{
	if (blinkTimer)
		blinkTimer->stop ();
	blinkTimer = nullptr;
	bitmapDisplayLetGo (strip);
	bitmapDisplayLetGo (overlay);
	bitmapDisplayLetGo (activeOverlay);
}

void UBitmapDisplay::replaceBitmap (UBitmap*& slot, UBitmap* bitmap)
{
	// The new bitmap is held first: if the slot has this very bitmap with its last reference, the
	// other order would free it before it was taken again.
	bitmapDisplayHold (bitmap);
	bitmapDisplayLetGo (slot);
	slot = bitmap;
	if (hasPlatformWindow () && isVisible ())
		invalidate ();
}

void UBitmapDisplay::setOverlay (UBitmap* bitmap)
{
	replaceBitmap (overlay, bitmap);
}

void UBitmapDisplay::setActiveOverlay (UBitmap* bitmap)
{
	replaceBitmap (activeOverlay, bitmap);
}

void UBitmapDisplay::updateFrom (CmObject* sender, int32 message)
{
	if ((style & kBlink) && message == UValueFlags::kValueChanged && value &&
	    sender == static_cast<CmObject*> (value))
	{
		if (value->getValue () != 0)
		{
			// A change to a value other than 0 begins the lit phase anew with a full interval, so
			// a value that keeps changing faster than that stays lit.
			blinkOn = true;
			if (blinkTimer)
				blinkTimer->restart (kBlinkInterval);
			else
				blinkTimer = new UTimer (this, 0, kBlinkInterval);
		}
		else
		{
			blinkOn = false;
			if (blinkTimer)
				blinkTimer->stop ();
			blinkTimer = nullptr;
		}
	}
	// Runs after the phase is set, so a redraw it causes already shows the new one.
	UControl::updateFrom (sender, message);
}

int32 UBitmapDisplay::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Wheel"))
		return 1;
	if (message && message->hasId ("Timer"))
	{
		blinkOn = !blinkOn;
		invalidate ();
		return 1;
	}
	return UControl::handleMessage (message);
}

void UBitmapDisplay::draw (const URect& area)
{
	if (!strip || !value)
		return;
	const bool enabled = value->isEnabled ();
	if ((style & kHideWhenDisabled) && !enabled)
		return;
	const int32 minimum = value->getMin ();
	// Counted in 64 bits because a range over all of int32 has 4294967296 frames. A range of 0 to
	// 3 gives 4.
	const int64 frames = int64 (value->getMax ()) - minimum + 1;
	if (frames < 1)
		return; // an empty range has no frame to show
	const int32 integer = value->getValue ();
	int64 frame = int64 (integer) - minimum;
	if ((style & kBlink) && !blinkOn)
		frame = 0;
	if (frame < 0 || frame >= frames)
		return; // a value outside its range names no frame of the strip
	const int32 mode = (style & kGrayWhenDisabled) && !enabled ? 5 : 0;
	const int32 w = getWidth (), h = getHeight ();
	// The division drops the remainder: a strip 100 wide with 3 frames has frames of 33, frame 2
	// starts at 66 and the last pixel is unused.
	const int32 left = style & kHorizontalStrip ? int32 (frame * (strip->getWidth () / frames)) : 0;
	const int32 top = style & kHorizontalStrip ? 0 : int32 (frame * (strip->getHeight () / frames));
	// The source has the view's size, so a view larger than one frame would show part of the next.
	const URect source (left, top, left + w, top + h);
	UDrawPort port (this);
	port.drawBitmapRect (strip, source, URect (0, 0, w, h), mode);
	// Chosen by the value itself, not by the frame, so the active overlay stays during the dark
	// phase of a blink.
	UBitmap* shown = activeOverlay && integer != 0 ? activeOverlay : overlay;
	if (shown)
	{
		const UPoint at ((w - shown->getWidth ()) / 2 + overlayOffset.x, (h - shown->getHeight ()) / 2 + overlayOffset.y);
		port.drawBitmap (shown, at, mode);
	}
}

//--- UDrawnScale ------------------------------------------------------------------

UDrawnScale::UDrawnScale (const URect& size, UValue* value, UValue* second, uint32 style)
: UControl (size, nullptr, value, style)
{
	watchSecondValue (second);
}

UDrawnScale::UDrawnScale (const UDrawnScale& other) : UControl (other), step (other.step)
{
	watchSecondValue (other.secondValue);
}

UDrawnScale::~UDrawnScale ()
{
	watchSecondValue (nullptr);
}

// Takes no reference; the pointer is good until the kValueDestroyed message that updateFrom
// handles. Null ends the watch, and passing the same value again removes and adds this control
// once.
void UDrawnScale::watchSecondValue (UValue* second)
{
	if (secondValue)
		secondValue->removeDependent (this);
	secondValue = second;
	if (secondValue)
		secondValue->addDependent (this);
}

float UDrawnScale::getLevel () const
{
	return value ? value->getNormalized () : 0.f;
}

float UDrawnScale::getSecondLevel () const
{
	return secondValue ? secondValue->getNormalized () : 0.f;
}

// Rounds the length down to whole steps: level 0.75, h 50 and step 4 give n 37, a length of 36 and
// a top of 14. At level 0 the rectangle is empty, but its top is h or its right edge 0, and the
// draw methods start the unlit part there.
URect UDrawnScale::litRect (float level, int32 w, int32 h, int32 step, bool vertical)
{
	if (step < 1)
		step = 1;
	if (vertical)
	{
		const int32 n = int32 (level * float (h));
		return URect (0, h - (n - n % step), w, h);
	}
	const int32 n = int32 (level * float (w));
	return URect (0, 0, n - n % step, h);
}

// Level 0.5 on a width of 10 with step 3 gives n 5, so the marker runs from 3 to 6. At level 1 it
// would run from 9 to 12 and is cut to 10.
URect UDrawnScale::markerRect (float level, int32 w, int32 h, int32 step, bool vertical)
{
	if (level <= 0.f)
		return URect ();
	if (step < 1)
		step = 1;
	if (vertical)
	{
		const int32 n = int32 (level * float (h));
		const int32 top = h - (n - n % step);
		return URect (0, top, w, std::min (top + step, h));
	}
	const int32 n = int32 (level * float (w));
	const int32 left = n - n % step;
	return URect (left, 0, std::min (left + step, w), h);
}

void UDrawnScale::updateFrom (CmObject* sender, int32 message)
{
	UControl::updateFrom (sender, message);
	if (!secondValue || sender != static_cast<CmObject*> (secondValue))
		return;
	if (message == UValueFlags::kValueChanged)
		redrawRect (getClientRect ());
	else if (message == UValueFlags::kValueDestroyed)
	{
		// No reference is held, so the pointer would dangle if it were kept past this message.
		secondValue->removeDependent (this);
		secondValue = nullptr;
	}
}

int32 UDrawnScale::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Wheel"))
		return 1;
	return UControl::handleMessage (message);
}

void UDrawnScale::draw (const URect& area)
{
	const int32 w = getWidth (), h = getHeight ();
	if (w <= 0 || h <= 0)
		return;
	const bool vertical = isVertical ();
	UDrawPort port (this);
	const URect lit = litRect (getLevel (), w, h, step, vertical);
	if (!lit.isEmpty ())
	{
		port.setBrushColor (kLitColor);
		port.drawRect (lit);
	}
	const URect rest = vertical ? URect (0, 0, w, lit.top) : URect (lit.right, 0, w, h);
	if (!rest.isEmpty ())
	{
		port.setBrushColor (kUnlitColor);
		port.drawRect (rest);
	}
	if (secondValue)
	{
		lastSecondLevel = getSecondLevel ();
		const URect marker = markerRect (lastSecondLevel, w, h, step, vertical);
		if (!marker.isEmpty ())
		{
			port.setBrushColor (kLitColor);
			port.drawRect (marker);
		}
	}
}

// Runs the whole drag in one call, turning the mouse position into a value and applying it until
// the button is up or tracking ends. It returns true also when there is nothing to drag.
bool UDrawnScale::onMouseDown (const UPoint& where)
{
	if (!value || !value->isEnabled () || !isEditable ())
		return true;
	const bool vertical = isVertical ();
	const int32 minimum = value->getMin ();
	const int64 range = int64 (value->getMax ()) - minimum;
	const int32 extent = vertical ? getHeight () : getWidth ();
	if (range <= 0 || extent <= 0)
		return true; // nothing to drag over: no division by an empty range or view
	const bool reversed = value->getKind () == UValueFlags::kKindReverseRange;
	UController* controller = UController::instance ();
	// Code run by setValueAndNotify or trackStep may drop this control or give it another value.
	// These references keep both objects to the end, and beginEdit and endEdit reach the same one.
	auto keep = sharePtr (this);
	IPtr<UValue> edited = sharePtr (value);
	int64 last = int64 (edited->getValue ()) - minimum;
	int64 anchor = last;
	UPoint mouse = where;
	edited->beginEdit ();
	for (;;)
	{
		int64 target;
		if (vertical)
			target = reversed ? int64 (mouse.y + 1) * range / extent : int64 (extent - mouse.y) * range / extent;
		else
		{
			// Doubling and adding 1 before halving rounds to the nearest: x 25 of 100 over a range
			// of 10 gives t 6 and target 3, where cutting off 2.5 would give 2.
			const float t = float (mouse.x) / float (extent) * 2.f * float (range) + 1.f;
			target = reversed ? range - int64 (t / 2.f) : int64 (t / 2.f);
		}
		bool fine = false;
		if (controller)
		{
			controller->updateModifiers ();
			fine = (controller->getModifiers () & kShiftModifier) != 0;
		}
		// The anchor is the last position reached without Shift: from 30, a mouse at 50 leads to
		// 32. It stays put while Shift is held, so the tenths do not add up from pass to pass.
		const int64 next = fine ? anchor + (target - anchor) / 10 : target;
		// A mouse outside the view gives targets outside the range. They are clamped to int32
		// first, because the cast could turn a larger number into a different one before constrain
		// sees it.
		const int64 clamped = int64 (edited->constrain (int32 (std::clamp<int64> (next + minimum, INT32_MIN, INT32_MAX))));
		if (clamped - minimum != last)
		{
			edited->setValueAndNotify (int32 (clamped));
			last = clamped - minimum;
		}
		if (!fine)
			anchor = last;
		// Tested last, so a click without movement still sets the value once. getMousePosition
		// also fetches the position for the next pass.
		if (!getMousePosition (mouse) || !controller || !controller->trackStep () || getMouseButtons () == 0)
			break;
	}
	edited->endEdit (true);
	return true;
}

//--- UBitmapScale -----------------------------------------------------------------

UBitmapScale::UBitmapScale (const URect& size, UValue* value, uint32 style, UBitmap* on, UBitmap* off,
                            const UPoint& offOffset)
: UBitmapScale (size, value, nullptr, style, on, off, offOffset)
{
}

UBitmapScale::UBitmapScale (const URect& size, UValue* value, UValue* second, uint32 style, UBitmap* on, UBitmap* off,
                            const UPoint& offOffset)
: UDrawnScale (size, value, second, style), onBitmap (on), offBitmap (off), offOffset (offOffset)
{
	if (style & kScaleBitmaps)
		sizeBitmapsTo (getWidth (), getHeight ());
}

UBitmapScale::UBitmapScale (const UBitmapScale& other)
: UDrawnScale (other), onBitmap (other.onBitmap.getSource ()), offBitmap (other.offBitmap.getSource ()),
  offOffset (other.offOffset)
{
	onBitmap.size = other.onBitmap.size;
	offBitmap.size = other.offBitmap.size;
}

UBitmapScale::~UBitmapScale () = default;

void UBitmapScale::sizeBitmapsTo (int32 w, int32 h)
{
	// Both get the same size whatever their own proportions. The scaled bitmap is requested later,
	// by bitmapScaleBitmap.
	for (UScaledBitmapPtr* ptr : {&onBitmap, &offBitmap})
	{
		ptr->reset ();
		ptr->size = UPoint (w, h);
	}
}

namespace
{
// The source itself at its own size, else the scaled copy the descriptor
// keeps; null without a source or for an empty size.
UBitmap* bitmapScaleBitmap (UScaledBitmapPtr& ptr)
{
	UBitmap* source = ptr.getSource ();
	if (!source)
		return nullptr;
	if (ptr.size.x == source->getWidth () && ptr.size.y == source->getHeight ())
		return source;
	if (ptr.size.x <= 0 || ptr.size.y <= 0)
		return nullptr;
	return ptr.getScaled (ptr.size.x, ptr.size.y);
}
} // namespace

UBitmap* UBitmapScale::getOnBitmap ()
{
	return bitmapScaleBitmap (onBitmap);
}

UBitmap* UBitmapScale::getOffBitmap ()
{
	return bitmapScaleBitmap (offBitmap);
}

int32 UBitmapScale::getLevelEdge ()
{
	// Measured as in draw, so the result matches the drawn edge: a bitmap 200 high at level 0.25
	// with step 1 gives 150.
	UBitmap* on = getOnBitmap ();
	const int32 w = on ? on->getWidth () : getWidth ();
	const int32 h = on ? on->getHeight () : getHeight ();
	const URect lit = litRect (getLevel (), w, h, step, isVertical ());
	return isVertical () ? lit.top : lit.right;
}

void UBitmapScale::draw (const URect& area)
{
	UBitmap* on = getOnBitmap ();
	if (!on)
	{
		UDrawnScale::draw (area);
		return;
	}
	const int32 bw = on->getWidth (), bh = on->getHeight ();
	if (bw <= 0 || bh <= 0)
		return;
	const bool vertical = isVertical ();
	UDrawPort port (this);
	const URect lit = litRect (getLevel (), bw, bh, step, vertical);
	// One rectangle is both source and destination, so the on bitmap stays in place and a rising
	// level uncovers more of it.
	if (!lit.isEmpty ())
		port.drawBitmapRect (on, lit, lit, 0);
	const URect rest =
	    vertical ? URect (lit.left, 0, lit.right, lit.top) : URect (lit.right, lit.top, getWidth (), lit.bottom);
	if (!rest.isEmpty ())
		if (UBitmap* off = getOffBitmap ())
		{
			// The offset moves the source alone: a rest from x 30 with an offset of 5 reads the
			// off bitmap from 35.
			const URect source (rest.left + offOffset.x, rest.top + offOffset.y, rest.right + offOffset.x,
			                    rest.bottom + offOffset.y);
			port.drawBitmapRect (off, source, rest, 0);
		}
	if (secondValue)
	{
		lastSecondLevel = getSecondLevel ();
		// Cut from the on bitmap as well, and drawn last so that the off bitmap does not cover it.
		const URect marker = markerRect (lastSecondLevel, bw, bh, step, vertical);
		if (!marker.isEmpty ())
			port.drawBitmapRect (on, marker, marker, 0);
	}
}

void UBitmapScale::clientSizeChanged (const URect& oldClient)
{
	// Done before the base class is called, so that any drawing it causes finds the new size.
	if (style & kScaleBitmaps)
		sizeBitmapsTo (getWidth (), getHeight ());
	UDrawnScale::clientSizeChanged (oldClient);
}
