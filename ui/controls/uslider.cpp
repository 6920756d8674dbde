/*
 * Turns presses, drags, wheel turns and keys into changes of a value, and draws a handle and bar
 * from the value's normalised 0 to 1 position. A press that starts a drag fills the tracking
 * state, opens an edit on the value, and is then followed either by a local loop or by later mouse
 * and desktop callbacks. Both routes step through trackMouse or rampStep, which hand positions to
 * sendPosition, and both must close the edit and give back the active window. Changes of the value
 * come back through updateFrom, which refreshes the position used for drawing.
 */
#include "ui/controls/uslider.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uknobmode.h"
#include "ui/base/guardptr.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/upopupslider.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolorcache.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uscheme.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"
#include "values/valueflags.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (USlider, &UControl::metaClass, 1);

// Working data of one press: onMouseDown fills it, trackMouse and rampStep read and update it. A
// copied slider gets a fresh one, so a drag in progress is not copied.
struct USlider::TrackingState
{
	int32 mode = kModeJump;
	UPoint mouse;
	URect handle;
	// Subtracted from the pointer's coordinate to get how far the handle has travelled; includes
	// the first ramp button when there is one.
	int32 grabOffset = 0;
	int32 clickOffset = 0;
	bool clickOnHandle = false;
	int32 travel = 0;
	float position = 0.f;
	// Last position set without Shift; fine moves are scaled to a tenth of the distance from here.
	float anchor = 0.f;
	float lastPosition = 0.f;
	float defaultPosition = 0.f;
	bool hasDefault = false;
	bool ramping = false;
	bool firstRampStep = false;
	bool rampReversed = false;
	uint32 lastStepTime = 0;
	// Ticks to wait before the next ramp step: 500 after the first step, 50 from then on.
	uint32 stepInterval = 500;
	uint32 now = 0;
	// Signed change of position per ramp step; negative moves towards the low end of the track.
	float slowSpeed = 0.f;
	float fastSpeed = 0.f;
	// The window that was active before the drag; it clears itself when the
	// window goes away during the drag.
	std::unique_ptr<GuardPtr<UWindow>> savedWindow;
};

namespace
{

// The scheme's named colour, else opaque green.
UColor sliderSchemeColor (UScheme* scheme, const char8* name)
{
	UColor color (0xFF00FF00u);
	if (scheme)
		scheme->getNamedColorOrARGB (name, 0xFF00FF00u, color);
	return color;
}

float sliderClamp01 (float v)
{
	// Comparisons with NaN are false, so the negated test catches it, where a plain "v < 0" would
	// let it through.
	if (!(v >= 0.f)) // NaN too
		return 0.f;
	return v > 1.f ? 1.f : v;
}

} // namespace

USlider::USlider () : state (std::make_unique<TrackingState> ()) {}

USlider::USlider (const URect& rect, uint32 style, UValue* v)
: UControl (rect, nullptr, v, style), runsLocalLoop ((style & kMessageLoop) != 0),
  state (std::make_unique<TrackingState> ())
{
	initLook ();
}

USlider::USlider (const URect& rect, uint32 style, int32 initial, int32 min, int32 max)
: USlider (rect, style, nullptr)
{
	auto* own = new UIntValue (min, max);
	own->setValue (initial);
	setValue (own);
	// Gives up the reference from new, leaving the control as the owner. The pointer is still used
	// below, so the control must hold its own reference by now.
	own->release ();
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->cancelDeferred (static_cast<FObject*> (own));
}

USlider::USlider (const URect& rect, uint32 style, int32 initial, int32 min, int32 max, int32 defaultValue)
: USlider (rect, style, nullptr)
{
	auto* own = new UIntDefValue (min, max, defaultValue);
	own->setValue (initial);
	setValue (own);
	own->release ();
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->cancelDeferred (static_cast<FObject*> (own));
}

USlider::USlider (const USlider& other)
: UControl (other), barColor (other.barColor), handleColor (other.handleColor), barBackColor (other.barBackColor),
  handleSize (other.handleSize), position (other.position), runsLocalLoop (other.runsLocalLoop),
  state (std::make_unique<TrackingState> ())
{
	// Goes through the setter so that the copy takes its own reference and registers itself as a
	// dependent.
	setColorValue (other.colorValue);
}

USlider::~USlider ()
{
	// Also unregisters the slider, so the colour value cannot notify a destroyed object.
	setColorValue (nullptr);
	restoreActiveWindow ();
}

void USlider::initLook ()
{
	updateClientRect ();
	// Ordinary sliders have a fixed handle length; strips and popups get a square one, so a 200 x
	// 16 strip has a 16-pixel handle.
	if ((style & (kLightStripMask | kPopup)) == 0)
		handleSize = isSmall () ? 10 : 16;
	else
		handleSize = std::min (frame.getWidth (), frame.getHeight ());
	position = 0.f;
	UScheme* scheme = getScheme ();
	barColor = sliderSchemeColor (scheme, "valuebar");
	handleColor = sliderSchemeColor (scheme, "valuebarhandle");
	barBackColor = sliderSchemeColor (scheme, "valuebarback");
}

void USlider::updateClientRect ()
{
	// The border takes 2 pixels on each side: a 100 x 20 frame leaves a client area of 96 x 16.
	const int32 e = (style & kBorder) ? 2 : 0;
	client = URect (e, e, frame.getWidth () - e, frame.getHeight () - e);
}

void USlider::setHandleSize (int32 size)
{
	if (size >= 0)
		handleSize = size;
}

void USlider::setColorValue (UColorValue* newValue)
{
	// Without this test, setting the same value again could release its last reference before
	// taking a new one.
	if (newValue == colorValue)
		return;
	if (colorValue)
	{
		colorValue->removeDependent (this);
		colorValue->release ();
	}
	colorValue = newValue;
	if (colorValue)
	{
		colorValue->addRef ();
		colorValue->addDependent (this);
	}
}

bool USlider::colorFromValue (UColor& color) const
{
	return colorValue && colorValue->getColor (color);
}

//--- Queries --------------------------------------------------------------------

bool USlider::isWheelReversed () const
{
	// Here kNoReverse overrides the reversed styles and the value's kind is not asked; isReversed
	// differs on both points.
	return (style & kNoReverse) == 0 && (style & (kVerticalSmallReversed | kHorizontalSmallReversed)) != 0;
}

bool USlider::hasRampButtons () const
{
	return (style & kRamp) != 0 && isSmall ();
}

bool USlider::isReversed () const
{
	// The reversed styles win even over kNoReverse, which only masks a reversed range reported by
	// the value.
	if (style & (kVerticalSmallReversed | kHorizontalSmallReversed))
		return true;
	return (style & kNoReverse) == 0 && (value->getKind () & UValueFlags::kKindReverseRange) != 0;
}

float USlider::getDisplayPosition (UValue* v) const
{
	// With kInvert a value at 0.25 shows at 0.75. setDisplayPosition applies the same mirroring,
	// so a position survives the round trip.
	const float n = v ? v->getNormalized () : 0.f;
	return (style & kInvert) ? 1.f - n : n;
}

void USlider::setDisplayPosition (UValue* v, bool notify, float p) const
{
	if (v)
		v->setNormalizedAndNotify ((style & kInvert) ? 1.f - p : p, notify);
}

int32 USlider::travelLength () const
{
	const int32 length = isVertical () ? client.getHeight () : client.getWidth ();
	// A 100-pixel track with a 10-pixel handle and no ramp buttons leaves 90. The result can be
	// zero or negative when the handle fills the track; positionToValue copes with that.
	return length - handleSize - (hasRampButtons () ? 2 * kRampButtonSize : 0);
}

void USlider::getHandleRect (float p, URect& handle, int32* travel) const
{
	const int32 t = travelLength ();
	const int32 ramp = hasRampButtons () ? kRampButtonSize : 0;
	const bool reversed = isReversed ();
	if (isVertical ())
	{
		// Screen y grows downwards, so an unreversed vertical slider has 0 at the bottom. With a
		// travel of 90, position 0.25 gives 67.5, rounded to a top of 68; reversed it gives 22.5,
		// rounded to 23.
		const float offset = reversed ? t * p : t - t * p;
		const int32 top = int32 (std::floor (offset + 0.5f)) + ramp;
		handle = URect (0, top, client.getWidth (), top + handleSize);
	}
	else
	{
		const float offset = reversed ? t - t * p : t * p;
		const int32 left = int32 (std::floor (offset + 0.5f)) + ramp;
		handle = URect (left, 0, left + handleSize, client.getHeight ());
	}
	if (travel)
		*travel = t;
}

// Inverse of getHandleRect: pointer 60, offset 15 and travel 90 give 0.5 on an unreversed
// horizontal slider. A reversed vertical slider is flipped twice, which cancels out.
float USlider::positionToValue (const UPoint& point, int32 travel, bool fine, int32 offset, float anchor) const
{
	float v;
	const int32 along = isVertical () ? point.y : point.x;
	if (travel <= 0)
		// No travel: a point past the grab offset reaches the far limit.
		v = along - offset > 0 ? 1.f : 0.f;
	else
		v = float (along - offset) / float (travel);
	if (isVertical ())
		v = 1.f - v;
	if (isReversed ())
		v = 1.f - v;
	// With an anchor of 0.5, a raw 0.8 becomes 0.53. Clamping comes last, so a pointer beyond the
	// track still counts at its full distance here.
	if (fine)
		v = (v - anchor) / 10.f + anchor;
	return sliderClamp01 (v);
}

// The first matching style wins. With -1 no style decides, and onMouseDown keeps the mode from
// sliderMode.
int32 USlider::getStyleMode () const
{
	if (style & kJump)
		return kModeJump;
	if (style & kTouch)
		return kModeTouch;
	if (style & kRelative)
		return kModeRelative;
	if (style & kRamp)
		return kModeRamp;
	return -1;
}

int32 USlider::sliderModifiers ()
{
	// Read afresh: Shift may be pressed or let go in the middle of a drag.
	UController* controller = UController::instance ();
	if (!controller)
		return 0;
	controller->updateModifiers ();
	return controller->getModifiers ();
}

//--- Value changes and messages ---------------------------------------------------

void USlider::updateFrom (CmObject* sender, int32 message)
{
	if (sender == value)
	{
		// A disabled value leaves the cached position as it was. Messages from the value also go
		// on to the base class, while those from the colour value stop at the return below.
		if (message == UValueFlags::kValueChanged && value->isEnabled ())
			position = getDisplayPosition (value);
		else if (message == UValueFlags::kCapability32Changed && (style & kShowAutomatedState))
			invalidate ();
	}
	else if (colorValue && sender == colorValue)
	{
		if (message == UValueFlags::kValueChanged)
			invalidate ();
		else if (message == UValueFlags::kValueDestroyed)
		{
			// Forgetting the pointer makes later drawing fall back to barColor and keeps the
			// destructor away from a value that is gone.
			colorValue->release ();
			colorValue = nullptr;
		}
		return;
	}
	UControl::updateFrom (sender, message);
}

int32 USlider::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Wheel"))
	{
		// A horizontal slider takes axis 2 as axis 1 with its sign kept; otherwise a reversed
		// slider gets the distance negated. A new message is built so that the caller's stays
		// unchanged.
		const bool turnAxis = !isVertical () && message->getInt ("Axis") == 2;
		if (turnAxis || isWheelReversed ())
		{
			auto turned = adoptPtr (new FMessage ("Wheel"));
			const double distance = message->getFloat ("Distance");
			turned->setFloat ("Distance", turnAxis ? distance : -distance);
			turned->setInt ("Inverted", message->getInt ("Inverted"));
			turned->setInt ("Axis", turnAxis ? 1 : message->getInt ("Axis"));
			return UControl::handleMessage (turned.get ());
		}
	}
	return UControl::handleMessage (message);
}

bool USlider::attached (UView* newParent)
{
	// The -1 marks a position not yet known. If the value is enabled later without sending a
	// change, draw sees the negative number and asks the value itself.
	position = value->isEnabled () ? getDisplayPosition (value) : -1.f;
	return UControl::attached (newParent);
}

bool USlider::detached (UView* oldParent)
{
	// Ends the drag while the slider is still attached, so the edit is closed and desktop
	// notifications stop.
	if (tracking)
		endTracking ();
	return UControl::detached (oldParent);
}

//--- Drawing ------------------------------------------------------------------------

void USlider::draw (const URect& area)
{
	UDrawPort port (this);
	drawBackground (port, area);
	if (!value->isEnabled ())
		return;
	URect handle;
	getHandleRect (position < 0.f ? getDisplayPosition (value) : position, handle, nullptr);
	drawHandle (port, handle);
}

bool USlider::drawFrame (URect& area)
{
	if ((style & kBorder) == 0)
		return true;
	UDrawPort port (this);
	port.activate ();
	const URect rect (0, 0, frame.getWidth (), frame.getHeight ());
	if (UBrush* brush = getBackground ())
	{
		port.setBrush (*brush);
		port.drawRect (rect);
	}
	if (UScheme* scheme = getScheme ())
		scheme->drawFrame3D (port, rect, false);
	return true;
}

void USlider::drawBackground (UDrawPort& port, const URect& area)
{
	if (style & kNoBackground)
		return;
	UScheme* scheme = getScheme ();
	const int32 w = client.getWidth (), h = client.getHeight ();
	if (style & (kLightStripMask | kPopup))
	{
		if (scheme)
			port.setPen (UPen (scheme->getColor (12)));
		port.frameRect (URect (0, 0, w, h));
		port.setBrush (UBrush (barBackColor));
		port.drawRect (URect (0, 0, w, h));
		return;
	}
	if (style & kVolume)
	{
		// The wedge rises from the lower left to the upper right corner; a client area of 100 x 20
		// gives it the bounds 3, 1, 97, 17.
		URect r (0, 0, w, h);
		r.left += 3;
		r.right -= 3;
		r.top += 2 - 1;
		r.bottom -= 2 + 1;
		UPolygon wedge;
		wedge.setStart (r.left, r.bottom);
		wedge.addPoint (r.right, r.bottom);
		wedge.addPoint (r.right, r.top);
		port.setBrush (UBrush (5));
		port.fillPolygon (wedge);
		port.setPen (UPen (4));
		port.moveTo (UPoint (r.left, r.bottom));
		port.lineTo (UPoint (r.right, r.bottom));
		port.lineTo (UPoint (r.right, r.top));
		port.setPen (UPen (10));
		port.lineTo (UPoint (r.left, r.bottom));
		return;
	}
	UBrush* background = getBackground ();
	if (background)
	{
		port.setBrush (*background);
		port.drawRect (area);
	}
	port.setClipRect (area);
	const bool vertical = isVertical ();
	const int32 along = vertical ? h : w, across = vertical ? w : h;
	// Leaves a thin groove in the middle: 20 pixels across give 9 to 11.
	const int32 halfHandle = handleSize / 2, halfCross = across / 2 - 1;
	// The groove is inset by half a handle at both ends, so the handle's middle runs along it: 5
	// to 95 for a length of 100 and a handle of 10.
	int32 start = halfHandle, end = along - halfHandle;
	if (hasRampButtons ())
	{
		start += 6;
		end -= 6 + 1;
	}
	const URect groove = vertical ? URect (halfCross, start, across - halfCross, end)
	                              : URect (start, halfCross, end, across - halfCross);
	if (scheme)
		scheme->drawSunkenPanel (port, groove, false);
	// Widens the clip from the update area to the whole client area before the arrows are drawn.
	port.setClipRect (URect (0, 0, w, h));
	if (!hasRampButtons ())
		return;
	// Ramp arrows, black on light backgrounds, else white.
	UColor back = background ? background->getColor () : UColor (0xFFFFFFFFu);
	const double luma = (0.299 * back.red + 0.587 * back.green + 0.114 * back.blue) / 65535.0;
	const UColor arrowColor (luma > 0.5 ? 0xFF000000u : 0xFFFFFFFFu);
	port.setBrush (UBrush (arrowColor));
	port.setPen (UPen (arrowColor));
	const int32 s = across / 5;
	const int32 mid = across / 2 - 1;
	// Both coordinates run along the track, so one routine serves both orientations; the base
	// spreads by s on either side of mid.
	auto arrow = [&] (int32 tip, int32 base) {
		UPolygon triangle;
		if (vertical)
		{
			triangle.setStart (mid, tip);
			triangle.addPoint (mid - s, base);
			triangle.addPoint (mid + s, base);
		}
		else
		{
			triangle.setStart (tip, mid);
			triangle.addPoint (base, mid - s);
			triangle.addPoint (base, mid + s);
		}
		// Returns to the tip so that the outline is closed.
		triangle.addPoint (vertical ? mid : tip, vertical ? tip : mid);
		port.fillPolygon (triangle);
		port.framePolygon (triangle);
	};
	// With 20 pixels across, s is 4: the first arrow has its tip at 2 and base at 6, and on a
	// length of 100 the second has 96 and 92.
	arrow (2, 2 + s);
	arrow (along - 4, along - 4 - s);
}

void USlider::drawHandle (UDrawPort& port, const URect& handle)
{
	UScheme* scheme = getScheme ();
	if ((style & (kLightStripMask | kPopup)) == 0)
	{
		if (scheme)
			port.setBrush (scheme->getBrush (0));
		port.drawRect (handle);
		if (scheme)
			scheme->drawElement (port, handle, 4, nullptr);
		return;
	}
	URect bar;
	getBarRect (handle, bar);
	UColor valueColor;
	const bool fromValue = colorFromValue (valueColor);
	// The bar goes first and the handle over it; the bar can be empty, for instance when the
	// handle covers the centre of a bilinear strip.
	if (!bar.isEmpty ())
	{
		port.setBrush (UBrush (fromValue ? valueColor : barColor));
		port.drawRect (bar);
	}
	UColor handleFill = handleColor;
	if (fromValue)
	{
		// One colour cache serves all sliders; getColor changes the colour passed to it in place.
		static UColorCacheOffsetSL brighter (50, 50);
		handleFill = valueColor;
		brighter.getColor (handleFill);
	}
	port.setBrush (UBrush (handleFill));
	port.drawRect (handle);
}

// The filled part lies between the handle and a reference: the low end for linear, the high end
// for linear-max, the centre for bilinear.
void USlider::getBarRect (const URect& handle, URect& bar) const
{
	bar = URect (0, 0, client.getWidth (), client.getHeight ());
	if ((style & (kLightStripMask | kPopup)) == 0)
		return;
	bool bilinear = (style & kLightStripBilinear) != 0;
	// With the automatic style the value's flag alone decides: bilinear when it is set, linear
	// when not.
	if (style & kLightStripAuto)
		bilinear = (value->getFlags () & UValueFlags::kAlternateDisplay) != 0;
	const bool linear = !bilinear && ((style & (kLightStripLinear | kPopup)) != 0 || (style & kLightStripAuto));
	const bool toMax = !bilinear && !linear && (style & kLightStripLinearMax) != 0;
	if (!isVertical ())
	{
		if (linear)
			bar.right = handle.left;
		else if (toMax)
			bar.left = handle.right;
		else if (bilinear)
		{
			// In a 100-pixel strip with a 10-pixel handle, a handle at 20 gives a bar from 30 to
			// 50 and one at 70 gives 50 to 70. At 45 the edges cross, 55 against 50, and nothing
			// is to be drawn.
			const int32 centre = bar.left + bar.getWidth () / 2;
			if (handle.left < centre)
			{
				bar.left = handle.left + handleSize;
				bar.right = centre;
			}
			else
			{
				bar.left = centre;
				bar.right = handle.left;
			}
		}
	}
	else
	{
		// The low end is at the bottom here, so the linear bar hangs below the handle.
		if (linear)
			bar.top = handle.top + handleSize;
		else if (toMax)
			bar.bottom = handle.top;
		else if (bilinear)
		{
			const int32 centre = bar.top + bar.getHeight () / 2;
			if (centre <= handle.top)
			{
				bar.top = centre;
				bar.bottom = handle.top;
			}
			else
			{
				bar.top = handle.top + handleSize;
				bar.bottom = centre;
			}
		}
	}
}

//--- Mouse --------------------------------------------------------------------------

bool USlider::onMouseDown (const UPoint& where)
{
	// A press during a drag, on a disabled value or used up by a reset counts as handled and
	// starts nothing.
	if (tracking || !value->isEnabled () || resetOnClick ())
		return true;
	if (style & kPopup)
	{
		UPoint at = isVertical () ? UPoint (client.getWidth () + 10, client.getHeight () / 2)
		                          : UPoint (client.getWidth () / 2, client.getHeight () + 5);
		localToScreen (at);
		openPopupSlider (at);
		return true;
	}
	TrackingState& s = *state;
	// Takes the position from the value, not from the cached one, so the hit test fits the current
	// state.
	getHandleRect (getDisplayPosition (value), s.handle, &s.travel);
	s.clickOnHandle = s.handle.contains (where);
	// Must come before beginEdit: a press reported as not handled may leave no edit open.
	if ((style & kMouseTransparent) && !s.clickOnHandle)
		return false;
	// Notifications and the loop below run other code that may drop the slider; this reference
	// keeps it alive until the return.
	auto keep = sharePtr (this);

	const int32 modifiers = sliderModifiers ();
	const bool option = (modifiers & kOptionModifier) != 0;
	const bool vertical = isVertical ();
	s.mode = sliderMode ();
	if (int32 forced = getStyleMode (); forced >= 0)
		s.mode = forced;
	if (s.mode == kModeRamp && hasRampButtons ())
	{
		const int32 along = vertical ? where.y : where.x;
		const int32 length = vertical ? client.getHeight () : client.getWidth ();
		// Ramping belongs to the two end buttons only; a press between them jumps instead.
		if (along >= kRampButtonSize && along < length - kRampButtonSize)
			s.mode = kModeJump;
	}
	// In touch mode a press beside the handle is swallowed, except with Option or when the handle
	// is thinner than 5 pixels and hard to hit.
	if (s.mode == kModeTouch && !option && handleSize >= 5 && !s.clickOnHandle)
		return true;

	// A press beside the handle brings its middle under the pointer; one on the handle keeps the
	// grabbed spot. For a horizontal handle from 40 to 50, a press at 43 gives 3 and a press
	// elsewhere gives 4.
	s.grabOffset = handleSize / 2;
	if (!vertical)
	{
		s.clickOffset = where.x - s.handle.left;
		s.grabOffset = s.clickOnHandle ? s.clickOffset : s.grabOffset - 1;
	}
	else
	{
		s.clickOffset = where.y - s.handle.top;
		if (s.clickOnHandle)
			s.grabOffset = s.clickOffset;
	}
	s.mouse = where;
	if (s.mode == kModeRelative)
	{
		if (s.clickOnHandle)
			s.mode = kModeTouch;
		else
		{
			// Treats the press as if it had hit the handle's middle. For a horizontal handle from
			// 40 to 50 and a press at 70, the offset becomes 25 and the mouse 45; trackMouse
			// subtracts the same 25, so the handle moves with the pointer and does not jump.
			s.clickOffset -= handleSize / 2;
			s.clickOnHandle = true;
			s.mouse = UPoint (where.x - s.clickOffset, where.y - s.clickOffset);
		}
	}
	if (hasRampButtons ())
		s.grabOffset += kRampButtonSize;

	s.position = s.anchor = s.lastPosition = getDisplayPosition (value);
	float defaultValue = 0.f;
	const float min = value->getFloatMin (), max = value->getFloatMax ();
	// Requiring max above min rules out a division by zero below. A default of 50 in 0 to 200
	// becomes 0.25.
	s.hasDefault = value->getDefaultFloat (&defaultValue) && max > min;
	if (s.hasDefault)
		s.defaultPosition = (defaultValue - min) / (max - min);

	s.ramping = s.mode == kModeRamp && !option && !s.clickOnHandle;
	if (s.ramping)
	{
		s.rampReversed = (value->getKind () & UValueFlags::kKindReverseRange) != 0 && (style & kNoReverse) == 0;
		// Ramping counts along the track, so a reversed range is mirrored here and mirrored back
		// in rampStep before sending.
		s.position = s.rampReversed ? 1.f - s.position : s.position;
		s.slowSpeed = 1.f / 300.f;
		const bool before = vertical ? where.y > s.handle.bottom : where.x < s.handle.left;
		if (before)
			s.slowSpeed = -s.slowSpeed;
		s.fastSpeed = 3.f * s.slowSpeed;
		s.lastStepTime = s.now = UController::getTickCount ();
		s.stepInterval = 500;
		// Subtracting in 64 bits keeps a range wider than an int32 from overflowing.
		const int64 range = int64 (value->getMax ()) - value->getMin ();
		if (value->getValueType () == UValueFlags::kIntegerType && range > 0)
		{
			// An integer value needs at least one whole unit per step or it might never move: for
			// 0 to 10 both speeds, 1/300 and 1/100, are raised to 0.1 with their sign kept.
			const float unit = 1.f / float (range);
			for (float* speed : {&s.slowSpeed, &s.fastSpeed})
				if (std::fabs (*speed) < unit)
					*speed = *speed < 0.f ? -unit : unit;
		}
		s.firstRampStep = true;
	}

	// Must be matched by one endEdit, made after the local loop or in endTracking.
	value->beginEdit ();
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = getWindow ();
	if (!runsLocalLoop)
	{
		if (window && window->getMouseView () != this)
			window->replaceMouseView (this);
		// Set before onMouseMove is called below, which ignores the mouse while no drag is on.
		tracking = true;
		if (!s.savedWindow)
		{
			s.savedWindow = std::make_unique<GuardPtr<UWindow>> (desktop ? desktop->getActiveWindow () : nullptr);
			if (window && desktop && desktop->getActiveWindow () != window)
				window->activateWindow ();
		}
		// Desktop notifications keep a ramp going while the mouse rests, and notice a release that
		// did not arrive as onMouseUp.
		listenToDesktop (true);
		onMouseMove (where);
		return true;
	}

	s.savedWindow = std::make_unique<GuardPtr<UWindow>> (desktop ? desktop->getActiveWindow () : nullptr);
	if (window && desktop && desktop->getActiveWindow () != window)
		window->activateWindow ();
	UController* controller = UController::instance ();
	bool first = true;
	// The first pass uses the press point itself, later ones poll the mouse. The loop ends when
	// the ramp arrives, the controller stops it or the buttons are up; each way out reaches
	// endEdit.
	do
	{
		if (s.ramping)
		{
			if (!rampStep ())
				break;
		}
		else
			trackMouse (first ? &where : nullptr);
		first = false;
		if (!controller || !controller->trackStep ())
			break;
	} while (getMouseButtons () != 0);
	value->endEdit (true);
	restoreActiveWindow ();
	return true;
}

bool USlider::onMouseMove (const UPoint& where)
{
	if (!tracking)
		return true;
	if (state->ramping)
	{
		if (!rampStep ())
			endTracking ();
	}
	else
		trackMouse (&where);
	return true;
}

bool USlider::onMouseUp (const UPoint& where)
{
	if (tracking)
		endTracking ();
	return true;
}

void USlider::desktopNotify (const int32& nowMs)
{
	if (!tracking)
		return;
	if (getMouseButtons () == 0)
		endTracking ();
	else if (state->ramping && !rampStep ())
		endTracking ();
}

void USlider::endTracking ()
{
	// Ending the edit may notify code that drops the slider, so a reference is held. The tracking
	// flag is cleared before windows are activated and the edit ends, so a nested call finds no
	// drag to end again.
	auto keep = sharePtr (this);
	listenToDesktop (false);
	tracking = false;
	restoreActiveWindow ();
	value->endEdit (true);
}

void USlider::restoreActiveWindow ()
{
	if (!state || !state->savedWindow)
		return;
	UWindow* saved = state->savedWindow->get ();
	// Cleared before the activation, so a nested or second call does nothing.
	state->savedWindow.reset ();
	UDesktop* desktop = UDesktop::instance ();
	if (saved && desktop && desktop->getActiveWindow () != saved)
		saved->activateWindow ();
}

void USlider::sendPosition (float v)
{
	TrackingState& s = *state;
	// lastPosition starts as the position at the press, so a press that changes nothing sends
	// nothing.
	if (v == s.lastPosition)
		return;
	setDisplayPosition (value, true, v);
	s.lastPosition = v;
}

void USlider::trackMouse (const UPoint* at)
{
	TrackingState& s = *state;
	UPoint mouse;
	if (at)
		mouse = *at;
	else if (!getMousePosition (mouse))
		return;
	if (s.mode == kModeRelative)
		mouse = UPoint (mouse.x - s.clickOffset, mouse.y - s.clickOffset);
	const bool vertical = isVertical ();
	// Holding the handle still, or moving only across the track, leaves the value alone.
	if (s.clickOnHandle && (vertical ? mouse.y == s.mouse.y : mouse.x == s.mouse.x))
		return; // nothing moved along the track
	s.mouse = mouse;
	// Only Shift on its own makes a move fine; Shift with another modifier does not.
	const bool fine = sliderModifiers () == kShiftModifier;
	float v = positionToValue (mouse, s.travel, fine, s.grabOffset, s.anchor);
	if (s.hasDefault)
	{
		// Snaps to the default when it falls between this pixel and the next. With a travel of 90,
		// pixels 22 and 23 stand for 0.244 and 0.256, so a default of 0.25 could not be hit
		// without this.
		const UPoint next = vertical ? UPoint (mouse.x, mouse.y + 1) : UPoint (mouse.x + 1, mouse.y);
		const float v2 = positionToValue (next, s.travel, fine, s.grabOffset, s.anchor);
		const float lo = std::min (v, v2), hi = std::max (v, v2);
		// The default in display terms (mirrored with "invert"), so an
		// inverted slider snaps to its value's default too.
		const float d = (style & kInvert) ? 1.f - s.defaultPosition : s.defaultPosition;
		if (d > lo && d < hi)
			v = d;
	}
	// The anchor stays put while Shift is held, so all fine moves are measured from the same
	// place.
	if (!fine)
		s.anchor = v;
	sendPosition (v);
}

// Moves one step towards the pointer when the waiting time is over. False means the handle has
// arrived and the caller must end the drag; true covers waiting as well.
bool USlider::rampStep ()
{
	TrackingState& s = *state;
	const uint32 now = UController::getTickCount ();
	if (!s.firstRampStep && UController::ticksBetween (s.lastStepTime + s.stepInterval, now) <= 0)
	{
		s.now = now;
		return true;
	}
	const bool reached = isVertical () ? s.handle.bottom - s.grabOffset < s.mouse.y : s.mouse.x < s.handle.left + s.grabOffset;
	// "reached" really says that the pointer is on the low side of the handle. While that agrees
	// with the direction of travel the ramp goes on; once the handle passes the pointer they
	// differ and it stops.
	if (reached != (s.slowSpeed <= 0.f))
		return false;
	s.position += sliderModifiers () == kShiftModifier ? s.slowSpeed : s.fastSpeed;
	s.position = sliderClamp01 (s.position);
	const float p = s.rampReversed ? 1.f - s.position : s.position;
	sendPosition (p);
	UPoint mouse;
	if (getMousePosition (mouse))
		s.mouse = mouse;
	// The first step comes at once and leaves the interval at 500; the second shortens it to 50.
	if (s.firstRampStep)
		s.firstRampStep = false;
	else
		s.stepInterval = 50;
	s.lastStepTime = now;
	// Read back from the value, which may have rounded the position, so the next test uses the
	// handle's real place.
	getHandleRect (getDisplayPosition (value), s.handle, nullptr);
	s.now = now;
	return true;
}

void USlider::openPopupSlider (const UPoint& screen)
{
	UPopupSlider::popup (this, screen, value, isVertical () ? kVertical : kHorizontal);
}

//--- Keys ---------------------------------------------------------------------------

bool USlider::onKeyDown (const UKeyCode& key)
{
	// A disabled value swallows the keys, while keys with modifiers or without focus are passed
	// on.
	if (!value->isEnabled ())
		return true;
	if (!wantsFocus () || key.modifiers != 0)
		return false;
	switch (key.virtualKey)
	{
		case kVKeySpace: value->resetToDefault (); return true;
		// Keys act on the value itself, so inverted or reversed display does not change their
		// direction: End is always the minimum, Home the maximum.
		case kVKeyEnd: value->setValueAndNotify (value->getMin ()); return true;
		case kVKeyHome: value->setValueAndNotify (value->getMax ()); return true;
		case kVKeyLeft:
		case kVKeyDown: value->decrement (); return true;
		case kVKeyUp:
		case kVKeyRight: value->increment (); return true;
		case kVKeyPageUp:
			for (int32 i = 0; i < 10; ++i)
				value->increment ();
			return true;
		case kVKeyPageDown:
			for (int32 i = 0; i < 10; ++i)
				value->decrement ();
			return true;
		default: return false;
	}
}
