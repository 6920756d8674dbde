/*
 * Draws a ring knob from a cached image and edits one value or a range in a drag loop of its own.
 * Changes of watched values, colours or sizes drop the image, and the next drawBody renders it
 * again from the arcs that getArcs derives from the display positions. A press runs from
 * onMouseDown, which picks value and drag mode by radius and angle, through dispatchDrag, which
 * holds the references and edit brackets, to runDragLoop, which writes positions while the button
 * is held.
 */
#include "ui/controls/uringknob.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uknobmode.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/uhoverpad.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucachedbitmap.h"
#include "ui/graphics/ucolorcache.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufilmstrip.h"
#include "values/umiscvalues.h"
#include "values/uvalue.h"
#include "values/valueflags.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (URingKnob, &UBitmapKnob::metaClass, 1);

namespace {

constexpr double kRingPi = 3.14159265358979323846;
constexpr double kRingMargin = 0.04363323129985824;    // 2.5 degrees
constexpr double kRingMark = 0.08726646259971647;      // 5 degrees
// In display positions: 1/144 of the 270-degree track is 1.875 degrees to either side of an end.
constexpr float kRingHandleTolerance = 1.f / 144.f;

// Does not release what the slot held before, so the slot must be empty, as it is in the
// constructors.
void ringKnobHold (UValue*& slot, UValue* v, CmObject* observer)
{
	slot = v;
	if (!slot)
		return;
	slot->addRef ();
	if (observer)
		slot->addDependent (observer);
}

// Undoes ringKnobHold and must be given the same observer. The slot is cleared, so the destructor
// may call this again for a value that has already gone.
void ringKnobLeave (UValue*& slot, CmObject* observer)
{
	if (!slot)
		return;
	if (observer)
		slot->removeDependent (observer);
	slot->release ();
	slot = nullptr;
}

} // namespace

// Both holders exist even without bitmaps, because the sizing and drawing code dereferences them
// unchecked.
URingKnob::URingKnob ()
: overlay (std::make_unique<UScaledBitmapPtr> (nullptr)), filmStrip (std::make_unique<UScaledBitmapPtr> (nullptr))
{
}

// A strip that is not a UFilmStrip becomes null in the cast, and the knob then shows no strip.
URingKnob::URingKnob (const URect& rect, UValue* v, UValue* left, UValue* right, UValue* alternative, uint32 style,
                      UBitmap* overlayBitmap, UBitmap* handleBitmap, UBitmap* backgroundBitmap, UBitmap* strip)
: UBitmapKnob (rect, style, v, handleBitmap, backgroundBitmap, UPoint (0, 0)),
  overlay (std::make_unique<UScaledBitmapPtr> (overlayBitmap)),
  filmStrip (std::make_unique<UScaledBitmapPtr> (FCast<UFilmStrip> (strip)))
{
	ringKnobHold (leftValue, left, this);
	ringKnobHold (rightValue, right, this);
	// Held but not observed: the ring does not show the alternative value, so its changes need no
	// redraw.
	ringKnobHold (altValue, alternative, nullptr);
	single = !(leftValue && rightValue);
	if (style & kRollover)
		addHoverPad ();
	setImageSize (UPoint (client.getWidth (), client.getHeight ()));
}

URingKnob::URingKnob (const URingKnob& other)
: UBitmapKnob (other), overlay (std::make_unique<UScaledBitmapPtr> (other.overlay->getSource ())),
  filmStrip (std::make_unique<UScaledBitmapPtr> (other.filmStrip->getSource ())), backColor (other.backColor),
  ringColor (other.ringColor), reverseColor (other.reverseColor), innerRadius (other.innerRadius),
  innerPercent (other.innerPercent), single (other.single)
{
	// A holder is made from the source bitmap alone, so its target size has to be carried over
	// separately.
	overlay->size = other.overlay->size;
	filmStrip->size = other.filmStrip->size;
	ringKnobHold (leftValue, other.leftValue, this);
	ringKnobHold (rightValue, other.rightValue, this);
	ringKnobHold (altValue, other.altValue, nullptr);
	// Must come before the image is taken over, because setting a colour value drops the cached
	// ring.
	setRingColorValue (other.ringColorValue);
	// The image can be shared: renderRing makes a new bitmap each time and does not paint into an
	// existing one.
	ringImage = other.ringImage;
	if (ringImage)
		ringImage->addRef ();
	// Subviews are not copied: the copy gets a hover pad and value of its own.
	if (other.hoverValue)
		addHoverPad ();
}

URingKnob::~URingKnob ()
{
	ringKnobLeave (leftValue, this);
	ringKnobLeave (rightValue, this);
	ringKnobLeave (altValue, nullptr);
	setRingColorValue (nullptr);
	if (hoverValue)
	{
		// Detached before the release, so that the knob is no longer the target if something else
		// still holds the value.
		hoverValue->setTarget (nullptr, 0, false);
		hoverValue->release ();
	}
	dropRing ();
}

void URingKnob::addHoverPad ()
{
	// The knob keeps the reference from new until its destructor. As the value's target it hears
	// of hover changes in updateFrom, which drops the ring and invalidates.
	hoverValue = new UValue ();
	hoverValue->setTarget (this, 0, false);
	auto* pad = new UHoverPad (URect (0, 0, client.getWidth (), client.getHeight ()), hoverValue);
	pad->setSizeMode (0xF00);
	addView (pad);
}

void URingKnob::setRingColorValue (UColorValue* colorValue)
{
	// Also protects the reference: releasing the old value first could destroy it if the same one
	// were set again.
	if (colorValue == ringColorValue)
		return;
	if (ringColorValue)
	{
		ringColorValue->removeDependent (this);
		ringColorValue->release ();
	}
	ringColorValue = colorValue;
	if (ringColorValue)
	{
		ringColorValue->addRef ();
		ringColorValue->addDependent (this);
	}
	dropRing ();
}

// Does not invalidate; the new ring appears with the next draw.
void URingKnob::dropRing ()
{
	if (ringImage)
	{
		ringImage->release ();
		ringImage = nullptr;
	}
}

bool URingKnob::isHovered () const
{
	return hoverValue && hoverValue->getValue () != 0;
}

UPoint URingKnob::getFilmStripSize () const
{
	return filmStrip->size;
}

//--- Sizes --------------------------------------------------------------------------

void URingKnob::updateRadii ()
{
	// Truncated: radius 50 at 75 percent gives 37. With a handle 10 px high the inset is then 5 +
	// 13 = 18.
	innerRadius = int32 (float (radius) * float (innerPercent) * 0.01f);
	UBitmap* h = handleImage ();
	handleInset = (h ? h->getHeight () / 2 : 0) + (radius - innerRadius);
}

void URingKnob::setInnerSize (int32 pixels)
{
	// Stored as a whole percentage so that the disc scales with later size changes. 50 px in a
	// client 100 px wide give 50 percent, an inner radius of 25. Zero or less keeps the old
	// percentage.
	if (pixels > 0 && client.getWidth () > 0)
		innerPercent = int32 (float (pixels) / float (client.getWidth ()) * 100.f);
	updateRadii ();
	dropRing ();
}

void URingKnob::setImageSize (const UPoint& size)
{
	UBitmapKnob::setImageSize (size);
	overlay->size = size;
	// The radius has to be set before updateRadii, and the strip's ratio below needs the inner
	// radius that comes from it.
	radius = size.x / 2;
	updateRadii ();
	// The film strip sits on the inner disc: the ratio of the radii, kept in
	// floating point (an integer ratio gave no strip below 100 %).
	const float ratio = radius > 0 ? float (innerRadius) / float (radius) : 0.f;
	// For 100 x 100 at 75 percent the ratio is 37 / 50 = 0.74, so the strip gets 74 x 74.
	filmStrip->size = UPoint (int32 (float (size.x) * ratio), int32 (float (size.y) * ratio));
	dropRing ();
}

void URingKnob::clientSizeChanged (const URect& oldClient)
{
	// A sizable knob stays square on the client's width; the height is not used.
	if (style & kSizable)
		setImageSize (UPoint (client.getWidth (), client.getWidth ()));
	UKnob::clientSizeChanged (oldClient);
}

//--- Notifications ------------------------------------------------------------------

void URingKnob::updateFrom (CmObject* sender, int32 message)
{
	const bool watched = sender && (sender == leftValue || sender == rightValue || sender == value ||
	                                sender == hoverValue || sender == ringColorValue);
	// The main value and the hover value are excluded here; their end is passed on to the base
	// class.
	if (watched && message == UValueFlags::kValueDestroyed && sender != value && sender != hoverValue)
	{
		// A value that goes is no longer shown (range mode needs both ends).
		if (sender == leftValue)
			ringKnobLeave (leftValue, this);
		else if (sender == rightValue)
			ringKnobLeave (rightValue, this);
		else
		{
			ringColorValue->removeDependent (this);
			ringColorValue->release ();
			ringColorValue = nullptr;
		}
		// With one end gone the knob falls back to showing and dragging the main value.
		single = !(leftValue && rightValue);
		dropRing ();
		invalidate ();
		return;
	}
	if (watched && message == UValueFlags::kValueChanged)
	{
		dropRing ();
		// Only a change of the main value goes on to the base class; for the others a repaint is
		// enough.
		if (sender != value)
		{
			invalidate ();
			return;
		}
	}
	UBitmapKnob::updateFrom (sender, message);
}

//--- Drawing ------------------------------------------------------------------------

double URingKnob::ringAngle (float p)
{
	// Position 0 is at 135 degrees (lower left), 0.5 at 270 (top) and 1 at 405, which is 45 (lower
	// right).
	return p * 3. * kRingPi / 2. + 3. * kRingPi / 4.;
}

int32 URingKnob::getArcs (Arc out[3]) const
{
	UColor ring = ringColor;
	UColor fromValue;
	// When getColor returns false the fixed ring colour stays in use.
	if (ringColorValue && ringColorValue->getColor (fromValue))
		ring = fromValue;
	static UColorCacheScaleSV paler (0.2f, 2.f);
	UColor mark = ring;
	paler.getColor (mark);
	const bool hovered = isHovered ();
	const double top = 3. * kRingPi / 2., begin = 3. * kRingPi / 4.;
	int32 n = 0;
	if (single)
	{
		const float v = getDisplayPosition (value);
		const double b = ringAngle (v);
		// Under hover the arc stops 2.5 degrees short, which leaves room for the 5-degree mark
		// centred on the value. Centered at 0.75, the value is at 337.5 degrees and the arc sweeps
		// 67.5 from the top, or 65 when hovered.
		const double cut = hovered ? kRingMargin : 0.;
		if ((style & kCentered) && v > 0.5f)
			out[n++] = {top, b - top - cut, ring};
		else if (style & kCentered)
			out[n++] = {b + cut, top - b - cut, ring};
		else
			out[n++] = {begin, b - begin - cut, ring};
		if (hovered)
			out[n++] = {b - kRingMargin, kRingMark, mark};
		return n;
	}
	const float l = getDisplayPosition (leftValue), r = getDisplayPosition (rightValue);
	// Crossed ends change the colour only; sorting them below keeps the sweep from going negative.
	const UColor fill = l > r ? reverseColor : ring;
	const double lo = ringAngle (std::min (l, r)), hi = ringAngle (std::max (l, r));
	if (!hovered)
	{
		out[n++] = {lo, hi - lo, fill};
		return n;
	}
	// Both ends give up 2.5 degrees, together the width of one mark.
	out[n++] = {lo + kRingMargin, hi - lo - kRingMark, fill};
	out[n++] = {ringAngle (l) - kRingMargin, kRingMark, mark};
	out[n++] = {ringAngle (r) - kRingMargin, kRingMark, mark};
	return n;
}

void URingKnob::renderRing ()
{
	const URect r (0, 0, client.getWidth (), client.getHeight ());
	if (r.isEmpty ())
		return;
	auto image = IPtr<UBitmap>::adopt (new UBitmap (UPoint (r.right, r.bottom), 0));
	// On failure ringImage stays null, so drawBody paints no ring and tries again at the next
	// draw.
	if (!image->isValid ())
		return;
	{
		UOffscreen device (image.get ());
		device.setClipRect (r);
		if ((style & kNoBackground) == 0)
		{
			if (UBitmap* back = backgroundImage ())
				device.drawBitmapRect (back, URect (0, 0, back->getWidth (), back->getHeight ()), r, 0);
			else
			{
				device.setBrush (UBrush (backColor));
				device.fillEllipse (r, 0.f, float (2. * kRingPi));
			}
		}
		// The arcs are filled as full sectors, and the inner disc painted over them leaves the
		// ring. The order of background, arcs, disc and overlay therefore matters.
		Arc arcs[3];
		const int32 count = getArcs (arcs);
		for (int32 i = 0; i < count; ++i)
		{
			// Negative sweeps occur too: hovered at position 0, the cut leaves minus 2.5 degrees
			// and only the mark is drawn.
			if (!(arcs[i].sweep > 0.))
				continue; // an empty arc draws nothing
			device.setBrush (UBrush (arcs[i].color));
			device.fillEllipse (r, float (arcs[i].start), float (arcs[i].sweep));
		}
		const int32 inset = radius - innerRadius;
		URect inner (r.left + inset, r.top + inset, r.right - inset, r.bottom - inset);
		if (!inner.isEmpty ())
		{
			device.setBrush (UBrush (backColor));
			device.fillEllipse (inner, 0.f, float (2. * kRingPi));
		}
		if (UBitmap* over = knobHolderImage (overlay.get ()))
			device.drawBitmapRect (over, URect (0, 0, over->getWidth (), over->getHeight ()), r, 0);
	}
	// Releases any older image first; detach then hands the new bitmap's reference to the member.
	dropRing ();
	ringImage = image.detach ();
}

void URingKnob::drawBody (UDrawPort& port, bool force)
{
	if (!ringImage)
		renderRing ();
	if (ringImage)
	{
		const URect r (0, 0, client.getWidth (), client.getHeight ());
		port.drawBitmapRect (ringImage, r, r, 0);
	}
}

void URingKnob::drawHandle (UDrawPort& port, const UPoint& point)
{
	if (auto* strip = FCast<UFilmStrip> (knobHolderImage (filmStrip.get ())))
		strip->drawFrameForValueAt (&port, UPoint (0, 0), 0, getDisplayPosition (value));
	// Recorded even without a handle bitmap, when the base version does not run.
	lastHandlePoint = point;
	if (handleImage ())
		UBitmapKnob::drawHandle (port, point);
}

//--- Mouse --------------------------------------------------------------------------

bool URingKnob::onMouseDown (const UPoint& where)
{
	const double cx = client.getWidth () / 2., cy = client.getHeight () / 2.;
	const double d = std::hypot (where.x - cx, where.y - cy);
	const int32 modifiers = knobModifiers ();
	const bool option = (modifiers & kOptionModifier) != 0;
	if (single)
	{
		// Asked before the radius test, so a reset click also counts in the corners outside the
		// circle.
		if (resetOnClick ())
			return true;
		if (d >= radius)
			return false;
		dispatchDrag (value, altValue, d < innerRadius ? kDragInner : kDragJump);
		return true;
	}
	const float u = pointToValue (where);
	const float l = getDisplayPosition (leftValue), r = getDisplayPosition (rightValue);
	if (isResetClick () || modifiers == (kOptionModifier | kCommandModifier))
	{
		// Outside the inner disc the end nearer in position is reset, the left one on a tie.
		// Inside it is the main value, or the alternative under Option.
		if (d >= innerRadius)
			(std::fabs (u - l) <= std::fabs (u - r) ? leftValue : rightValue)->resetToDefault ();
		else if (altValue && option)
			altValue->resetToDefault ();
		else
			value->resetToDefault ();
		return true;
	}
	if (d < innerRadius)
	{
		dispatchDrag (value, altValue, kDragInnerRange);
		return true;
	}
	const float t = kRingHandleTolerance;
	// Strictly between the ends, in either order, and clear of both handle zones, so that a press
	// close to an end reaches the tests below.
	if ((u > l + t && u < r - t) || (u > r + t && u < l - t))
	{
		dispatchDrag (value, altValue, kDragBody);
		return true;
	}
	// The left end is tested first and wins when both ends coincide. The opposite end is passed as
	// the other value, so Option drags that one.
	if (std::fabs (u - l) <= t && d < radius)
	{
		dispatchDrag (leftValue, rightValue, kDragEnd);
		return true;
	}
	if (std::fabs (u - r) <= t && d < radius)
	{
		dispatchDrag (rightValue, leftValue, kDragEnd);
		return true;
	}
	if (d >= radius)
		return false;
	const float m = (l + r) / 2.f;
	// The press is outside the range here, so the side of the midpoint tells the nearer end. With
	// ends 0.3 and 0.6 a press at 0.1 takes the left; with them swapped, a press at 0.9 does.
	const bool leftEnd = (u < m && l <= r) || (u >= m && l > r);
	UValue* moved = leftEnd ? leftValue : rightValue;
	// Set here as well, so the end moves to the press even under Option, when kDragJump leaves out
	// its own jump.
	setDisplayPosition (moved, u);
	dispatchDrag (moved, leftEnd ? rightValue : leftValue, kDragJump);
	return true;
}

void URingKnob::dispatchDrag (UValue* v, UValue* other, int32 mode)
{
	if (!v)
		return;
	// The drag loop lets other work run through trackStep, which may drop the last outside
	// reference to the knob or a value; these keep them alive until the edits are closed.
	auto keep = sharePtr (this);
	IPtr<UValue> held = sharePtr (v), heldOther = sharePtr (other);
	if (other)
		other->beginEdit ();
	v->beginEdit ();
	const bool option = (knobModifiers () & kOptionModifier) != 0;
	UPoint mouse;
	const bool known = getMousePosition (mouse);
	const int16 mode0 = knobMode ();
	switch (mode)
	{
		case kDragJump:
			if (!option && known)
				setDisplayPosition (v, pointToValue (mouse));
			trackCircular (v, other, false);
			break;
		case kDragEnd:
		case kDragBody: trackCircular (v, other, mode == kDragBody); break;
		default:
			// In the inner disc only the circular mode jumps to the mouse. Relative circular turns
			// from the current position, and other modes drag linearly.
			if (mode0 == kKnobCircular && !option && known)
				setDisplayPosition (v, pointToValue (mouse));
			if (mode0 == kKnobCircular || mode0 == kKnobRelativeCircular)
				trackCircular (v, other, mode == kDragInnerRange);
			else
				trackLinear (v, other);
			break;
	}
	if (other)
		other->endEdit (true);
	v->endEdit (true);
}

void URingKnob::trackCircular (UValue* v, UValue* other, bool linearAlternative)
{
	runDragLoop (v, other, true, linearAlternative);
}

void URingKnob::trackLinear (UValue* v, UValue* other)
{
	runDragLoop (v, other, false, false);
}

void URingKnob::runDragLoop (UValue* v, UValue* other, bool circular, bool linearAlternative)
{
	UController* controller = UController::instance ();
	UValue* target = nullptr;
	bool linear = false, fine = false;
	double rotationCos = 1., rotationSin = 0.;
	UPoint anchor;
	float start = 0.f, last = -1.f;
	do
	{
		UPoint p;
		if (!getMousePosition (p))
			break;
		const int32 modifiers = knobModifiers ();
		const bool shift = (modifiers & kShiftModifier) != 0;
		UValue* next = other && (modifiers & kOptionModifier) ? other : v;
		// True on the first pass and whenever Option is pressed or let go during the drag.
		// Starting again from the new target's own position avoids a jump.
		if (next != target)
		{
			// Anchored on the new target; a linked value records its offset.
			target = next;
			linear = !circular || (linearAlternative && target == other);
			fine = shift;
			start = getDisplayPosition (target);
			anchor = p;
			last = start;
			if (!linear)
			{
				UPoint handleAt;
				const float theta = float (valueAngle (start));
				handleAt.x = int32 (std::sin (theta) * float (radius) + float (radius) + 0.5f);
				handleAt.y = int32 (float (radius) - std::cos (theta) * float (radius) + 0.5f);
				// The angle from the mouse to the handle, with y pointing up. Turning later mouse
				// points by it makes the drag relative: a handle at the top grabbed from 3 o'clock
				// gives 90 degrees. After a jump to the mouse it is close to zero.
				const float d = std::atan2 (float (radius - handleAt.y), float (handleAt.x - radius)) -
				                std::atan2 (float (radius - p.y), float (p.x - radius));
				rotationCos = std::cos (d);
				rotationSin = std::sin (d);
			}
			auto entrance = adoptPtr (new FMessage ("FirstEntrance"));
			target->handleMessage (entrance.get ());
		}
		float set;
		if (linear)
		{
			// A change of Shift starts a new anchor, otherwise the whole distance so far would be
			// rescaled at once.
			if (shift != fine)
			{
				fine = shift;
				start = getDisplayPosition (target);
				anchor = p;
			}
			// Right and up both increase: 10 px of each add 20 * 0.005 = 0.1. The full range takes
			// 200 px, or 2000 with Shift.
			set = start + float ((p.x - anchor.x) + (anchor.y - p.y)) * (fine ? 0.0005f : 0.005f);
		}
		else
		{
			const double dx = double (p.x) - radius, dy = double (radius) - p.y;
			const UPoint turned (int32 (rotationCos * dx - rotationSin * dy + radius),
			                     int32 (radius - (rotationSin * dx + rotationCos * dy)));
			set = pointToValue (turned);
		}
		// Writes only when the position differs from the last one, so a linear press without
		// movement changes nothing.
		if (set != last)
		{
			setDisplayPosition (target, set);
			last = set;
		}
		// Runs after the write, so even a click released at once gets one full pass.
		if (!controller || !controller->trackStep ())
			break;
	} while (getMouseButtons () != 0);
}
