/*
 * Converts a value's normalised position to an angle on a round dial and back, and turns one
 * press, its moves and the release into a single edit of that value. onMouseDown filters the
 * press, prepareDrag opens the edit and fixes the kind of tracking, trackMouse handles the press
 * point and the later moves, and endTracking closes the edit. The state shared by these steps sits
 * in one KnobDragState that is refilled at each start. Drawing goes from the value to a point on
 * the circle and from there to drawHandle, which the film-strip and bitmap knobs override.
 */
#include "ui/controls/uknob.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uknobmode.h"
#include "ui/base/guardptr.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/upopupslider.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucachedbitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"
#include "values/valueflags.h"

#include <cmath>

DEFINE_FCLASS (UKnob, &UControl::metaClass, 1);
DEFINE_FCLASS (UAnimatedKnob, &UKnob::metaClass, 1);
DEFINE_FCLASS (UBitmapKnob, &UKnob::metaClass, 1);

namespace {

constexpr double kKnobPi = 3.14159265358979323846;
// Change of position per pixel in a linear drag: 200 pixels cover the whole range at the coarse
// step, 2000 at the fine one.
constexpr float kKnobStepCoarse = 0.005f;
constexpr float kKnobStepFine = 0.0005f;

} // namespace

// What a drag remembers between two mouse steps. prepareDrag resets every field except
// savedWindow, which onMouseDown fills and restoreSavedWindow clears.
struct UKnob::KnobDragState
{
	// The point handled last; a step to the same point changes nothing. (-1, -1) stands for no
	// point yet.
	UPoint lastMouse {-1, -1};
	bool linear = false;
	bool fine = false;
	bool relative = false;
	float step = 1.f;
	bool firstStep = true;
	// Linear: the point from which movement is measured. Relative: replaced at the first step by
	// the handle's point.
	UPoint anchor;
	float start = 0.f;
	float current = 0.f;
	// The turn from the pressed point to the handle, applied to every later point of a relative
	// drag.
	double rotationCos = 0.;
	double rotationSin = 0.;
	// The last position that did not count as a jump across the dead zone. It stays put while the
	// value is stuck at an end.
	float lastAccepted = 0.f;
	float jumpLimit = 0.f;
	// The window that was active before the drag; it clears itself when the
	// window goes away meanwhile.
	std::unique_ptr<GuardPtr<UWindow>> savedWindow;
};

UBitmap* knobHolderImage (UScaledBitmapPtr* holder)
{
	if (!holder || !holder->getSource ())
		return nullptr;
	UBitmap* source = holder->getSource ();
	// At its own size the source serves as it is: no copy to make or keep.
	if (holder->size.x == source->getWidth () && holder->size.y == source->getHeight ())
		return source;
	// A sizable knob whose client width drops to 0 gets the target size (0, 0); it then shows no
	// image instead of asking for a scaled copy.
	if (holder->size.x < 1 || holder->size.y < 1)
		return nullptr;
	return holder->getScaled (holder->size.x, holder->size.y);
}

//--- UKnob --------------------------------------------------------------------------

UKnob::UKnob () : drag (std::make_unique<KnobDragState> ()) {}

UKnob::UKnob (const URect& rect, uint32 style, UValue* v)
: UControl (rect, nullptr, v, style), radius (rect.getWidth () / 2), drag (std::make_unique<KnobDragState> ())
{
}

UKnob::UKnob (const UKnob& other)
: UControl (other), lastHandlePoint (other.lastHandlePoint), radius (other.radius),
  drag (std::make_unique<KnobDragState> ())
{
}

UKnob::~UKnob ()
{
	restoreSavedWindow ();
}

bool UKnob::isFullCircle () const
{
	return (style & kAlphaDial) != 0 || (value && value->isWrapping ());
}

// Without a value the position is 0, which kInvert turns into 1.
float UKnob::getDisplayPosition (UValue* v) const
{
	const float n = v ? v->getNormalized () : 0.f;
	return (style & kInvert) ? 1.f - n : n;
}

// The reverse of getDisplayPosition: with kInvert a position of 0.8 sets 0.2. The position is
// passed on unclamped, and a linear drag can give one outside 0..1.
void UKnob::setDisplayPosition (UValue* v, float p) const
{
	if (v)
		v->setNormalizedAndNotify ((style & kInvert) ? 1.f - p : p, true);
}

// On a full circle 0 lies at 6 o'clock (pi) and 0.5 at 12 (2 pi). Otherwise 0 lies at 225 degrees
// (7:30), 0.5 at 225 + 135 = 360 (12 o'clock) and 1 at 495, which is 135 (4:30).
double UKnob::valueAngle (float p) const
{
	if (isFullCircle ())
		return p * 2. * kKnobPi + kKnobPi;
	return p * 3. * kKnobPi / 2. + 5. * kKnobPi / 4.;
}

// Undoes valueAngle by way of f, the fraction of a turn. With radius 50 the point (50, 0) gives dx
// 0, dy 50, a = pi / 2 and f = 0.25; on the 270 degree dial that is 1 - 0.375 * 4 / 3 = 0.5.
float UKnob::pointToValue (const UPoint& point) const
{
	// dy is flipped because screen y grows downwards while the angle is measured with y up.
	const double dx = double (point.x) - radius, dy = double (radius) - point.y;
	double a;
	if (dy != 0.)
		a = kKnobPi / 2. - std::atan (dx / dy);
	else
		a = dx > 0. ? 0. : kKnobPi; // the centre itself counts as 9 o'clock
	// The arctangent above covers half a turn for either sign of dy, so points below the centre
	// need the other half added: (50, 100) gives pi / 2 + pi, and f = 0.75.
	if (dy < 0.)
		a += kKnobPi;
	const double f = a / (2. * kKnobPi); // counterclockwise from 3 o'clock
	// Moves the seam to 6 o'clock: f = 0.75 gives 1, and 9 o'clock (f = 0.5) gives 1 - 0.75 =
	// 0.25.
	if (isFullCircle ())
		return float (1. - (f >= 0.75 ? f - 0.75 : f + 0.25));
	if (f > 0.625 && f < 0.875) // the dead zone at the bottom
		return f < 0.75 ? 0.f : 1.f;
	// Stretches the remaining three quarters of the turn to 0..1. 3 o'clock has f = 0 and gives 1
	// - 0.125 * 4 / 3 = 5 / 6.
	return float (1. - (f >= 0.875 ? f - 0.875 : f + 0.125) * 4. / 3.);
}

void UKnob::valueToPoint (UPoint& point, UValue* v) const
{
	const float theta = float (valueAngle (getDisplayPosition (v)));
	// Adding 0.5 before the cast rounds to the nearest pixel. Position 0.8 at radius 50 is 81
	// degrees: x = 99.38 and y = 42.18 become (99, 42).
	point.x = int32 (std::sin (theta) * float (radius) + float (radius) + 0.5f);
	point.y = int32 (float (radius) - std::cos (theta) * float (radius) + 0.5f);
}

int32 UKnob::knobModifiers ()
{
	// Read afresh: Shift may change in the middle of a drag.
	UController* controller = UController::instance ();
	if (!controller)
		return 0;
	controller->updateModifiers ();
	return controller->getModifiers ();
}

//--- Messages -----------------------------------------------------------------------

int32 UKnob::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Wheel") && message->getInt ("Axis") == 2)
	{
		// The turn travels in a new message, so the sender's own message keeps its axis.
		auto turned = adoptPtr (new FMessage ("Wheel"));
		turned->setFloat ("Distance", message->getFloat ("Distance"));
		turned->setInt ("Inverted", message->getInt ("Inverted"));
		turned->setInt ("Axis", 1);
		return UControl::handleMessage (turned.get ());
	}
	return UControl::handleMessage (message);
}

bool UKnob::hitTest (const UPoint& where) const
{
	// Compares squares, so no root is needed. In a 100 x 100 client (5, 5) gives 45 * 45 * 2 =
	// 4050, above 2500: a miss.
	const double r = client.getWidth () / 2.;
	const double dx = where.x - (client.getWidth () / 2.), dy = where.y - (client.getHeight () / 2.);
	return dx * dx + dy * dy <= r * r;
}

bool UKnob::detached (UView* oldParent)
{
	// Closes the edit that the release would have closed, before the base class detaches the view.
	if (tracking)
		endTracking ();
	return UControl::detached (oldParent);
}

//--- Drawing ------------------------------------------------------------------------

void UKnob::draw (const URect& area)
{
	UDrawPort port (this);
	UPoint point;
	valueToPoint (point, value);
	drawBody (port, false);
	drawHandle (port, point);
}

void UKnob::eraseHandle (UDrawPort& port, bool force)
{
	drawBody (port, true);
}

void UKnob::drawBody (UDrawPort& port, bool force)
{
	if (style & kNoDraw)
		return;
	port.setPen (UPen (UColor (9), 3, true));
	port.frameEllipse (URect (1, 1, client.getWidth () - 1, client.getHeight () - 1), 0.f, float (2. * kKnobPi));
}

void UKnob::drawHandle (UDrawPort& port, const UPoint& point)
{
	if ((style & kNoDraw) == 0)
	{
		port.setPen (UPen (UColor (9), 3, true));
		port.moveTo (UPoint (client.getWidth () / 2, client.getHeight () / 2));
		port.lineTo (point);
	}
	// Kept with kNoDraw too, so getLastHandlePoint follows the value even when nothing is painted.
	lastHandlePoint = point;
}

//--- Mouse --------------------------------------------------------------------------

void UKnob::openPopup ()
{
	UPoint at (client.getWidth () + 1, client.getHeight () / 2);
	localToScreen (at);
	UPopupSlider::popup (this, at, value, 0x1);
}

bool UKnob::onMouseDown (const UPoint& where)
{
	// The order of the checks matters. A further press during a drag is swallowed without opening
	// a second edit, a miss goes back as not taken, and a reset click ends here before any edit is
	// opened.
	if (tracking)
		return true;
	if (!hitTest (where))
		return false;
	if (resetOnClick ())
		return true;
	UController* controller = UController::instance ();
	const int32 modifiers = knobModifiers ();
	// A missing controller or no button on record counts as a left click. With kPopupSlider
	// another button alone still drags the knob.
	const bool leftClick = !controller || controller->getMouseDownButtons () == 0 ||
	                       (controller->getMouseDownButtons () & kLeftButton) != 0;
	// The comparison is exact: Option together with Shift passes on to the drag, where it toggles
	// linear tracking.
	if (((style & kPopupSlider) && leftClick) || modifiers == kOptionModifier)
	{
		openPopup ();
		return true;
	}
	// Holds a reference until the return, since activating a window or changing the value may run
	// code that lets go of the knob.
	auto keep = sharePtr (this);
	prepareDrag (where);
	UWindow* window = getWindow ();
	if (window && window->getMouseView () != this)
		window->replaceMouseView (this);
	tracking = true;
	if (!drag->savedWindow)
	{
		// Must be noted before activateWindow below; afterwards the active window would be the
		// knob's own and there would be nothing to go back to.
		UDesktop* desktop = UDesktop::instance ();
		drag->savedWindow = std::make_unique<GuardPtr<UWindow>> (desktop ? desktop->getActiveWindow () : nullptr);
		if (window && desktop && desktop->getActiveWindow () != window)
			window->activateWindow ();
	}
	listenToDesktop (true);
	// The press is the first step already: circular tracking goes straight to the pressed angle,
	// linear tracking moves by 0, and relative tracking just measures its turn.
	trackMouse (&where);
	return true;
}

float UKnob::prepareDrag (const UPoint& point)
{
	KnobDragState& s = *drag;
	s.lastMouse = UPoint (-1, -1);
	// Opened even when the drag ends up changing nothing; endTracking holds the matching endEdit.
	value->beginEdit ();
	const int32 mode = knobMode ();
	const int32 modifiers = knobModifiers ();
	s.linear = mode == kKnobLinear || (style & kLinear) != 0;
	s.relative = !s.linear && mode == kKnobRelativeCircular;
	s.fine = (modifiers & kShiftModifier) != 0;
	// Option flips linear and leaves relative as the mode set it, with or without Shift. Shift
	// alone swaps the two circular kinds. When linear is on, relative has no effect, because
	// trackMouse tests linear first.
	if (modifiers & kOptionModifier)
		s.linear = !s.linear;
	else if (s.fine)
		s.relative = mode == kKnobCircular;
	// Stands after the modifiers so that Option cannot bring linear tracking back on such a dial.
	if (style & kAlphaDial)
		s.linear = false;
	s.anchor = point;
	s.rotationCos = s.rotationSin = 0.;
	s.step = 1.f;
	s.firstStep = true;
	s.lastAccepted = 0.f;
	s.jumpLimit = 0.f;
	s.current = s.start = getDisplayPosition (value);
	if (s.linear)
	{
		s.step = s.fine ? kKnobStepFine : kKnobStepCoarse;
		return s.current;
	}
	s.jumpLimit = 0.5f;
	// Circular tracking starts from the pressed point, so a press far from the current value is
	// not mistaken for a jump. Relative tracking starts from the value, since the pressed angle
	// means nothing to it.
	s.lastAccepted = s.relative ? s.current : pointToValue (point);
	return s.current;
}

void UKnob::trackMouse (const UPoint* at)
{
	KnobDragState& s = *drag;
	UPoint p;
	if (at)
		p = *at;
	else if (!getMousePosition (p))
		return;
	if (p == s.lastMouse)
	{
		s.firstStep = false;
		return;
	}
	s.lastMouse = p;
	float v;
	if (s.linear)
	{
		const bool shift = (knobModifiers () & kShiftModifier) != 0;
		if (shift != s.fine)
		{
			// Re-anchored where Shift changed, so the value does not jump.
			s.fine = shift;
			s.step = s.fine ? kKnobStepFine : kKnobStepCoarse;
			s.start = s.current;
			s.anchor = p;
		}
		// Right and up both add: 40 pixels to the right at the coarse step raise the position by
		// 0.2.
		v = float ((p.x - s.anchor.x) + (s.anchor.y - p.y)) * s.step + s.start;
		if (v != s.current)
		{
			setDisplayPosition (value, v);
			// The drag keeps its own exact position and does not read the value back, so fractions
			// that the value may round away still add up.
			s.current = v;
		}
		s.firstStep = false;
		return;
	}
	if (s.relative)
	{
		if (s.firstStep)
		{
			// The turn is the handle's angle minus the mouse's angle. With the handle at 12
			// o'clock (90 degrees) and a press at 9 (180) it is -90, so 9 o'clock reads as 12 from
			// then on and the press leaves the value alone.
			valueToPoint (s.anchor, value);
			const float d = std::atan2 (float (radius - s.anchor.y), float (s.anchor.x - radius)) -
			                std::atan2 (float (radius - p.y), float (p.x - radius));
			s.rotationCos = std::cos (d);
			s.rotationSin = std::sin (d);
			v = s.current;
		}
		else
		{
			const double dx = double (p.x) - radius, dy = double (radius) - p.y;
			// Rotates about the centre with y up, then goes back to screen coordinates, so
			// pointToValue and its dead zone serve both circular kinds.
			const UPoint turned (int32 (s.rotationCos * dx - s.rotationSin * dy + radius),
			                     int32 (radius - (s.rotationSin * dx + s.rotationCos * dy)));
			v = pointToValue (turned);
		}
	}
	else
		v = pointToValue (p);
	// On a full circle stepping from 1 to 0 at the bottom is normal movement. On the other dial,
	// coming from 0.9 to 9 o'clock (0.17) is a drop of 0.73, so the value stays at 1 and
	// lastAccepted at 0.9; 0.5 is near enough to be taken again.
	if (!isFullCircle ())
	{
		// Crossing the dead zone sticks at the end it left until the mouse
		// comes back within half the range of the last accepted value.
		if (s.lastAccepted - v > s.jumpLimit)
			v = 1.f;
		else if (v - s.lastAccepted > s.jumpLimit)
			v = 0.f;
		else
			s.lastAccepted = v;
	}
	if (v != s.current)
	{
		setDisplayPosition (value, v);
		s.current = v;
	}
	s.firstStep = false;
}

bool UKnob::onMouseMove (const UPoint& where)
{
	if (tracking)
		trackMouse (&where);
	return true;
}

bool UKnob::onMouseUp (const UPoint& where)
{
	if (tracking)
		endTracking ();
	return true;
}

void UKnob::desktopNotify (const int32& nowMs)
{
	if (tracking && getMouseButtons () == 0)
		endTracking ();
}

void UKnob::endTracking ()
{
	if (!tracking)
		return;
	auto keep = sharePtr (this);
	// Cleared before the calls below, so that another endTracking reached from within them returns
	// at the check above and endEdit runs once.
	tracking = false;
	listenToDesktop (false);
	restoreSavedWindow ();
	value->endEdit (true);
}

void UKnob::restoreSavedWindow ()
{
	if (!drag || !drag->savedWindow)
		return;
	UWindow* saved = drag->savedWindow->get ();
	// Emptied before the window is activated, so a nested call finds nothing left to restore.
	drag->savedWindow.reset ();
	UDesktop* desktop = UDesktop::instance ();
	if (saved && desktop && desktop->getActiveWindow () != saved)
		saved->activateWindow ();
}

//--- UAnimatedKnob ------------------------------------------------------------------

UAnimatedKnob::UAnimatedKnob () : filmStrip (std::make_unique<UScaledBitmapPtr> (nullptr)) {}

UAnimatedKnob::UAnimatedKnob (const URect& rect, uint32 style, UValue* v, UFilmStrip* strip)
: UKnob (rect, style, v), filmStrip (std::make_unique<UScaledBitmapPtr> (strip))
{
	if (strip)
		filmStrip->size = UPoint (strip->getWidth (), strip->getHeight ());
}

UAnimatedKnob::UAnimatedKnob (const UAnimatedKnob& other)
: UKnob (other), filmStrip (std::make_unique<UScaledBitmapPtr> (other.filmStrip->getSource ()))
{
	filmStrip->size = other.filmStrip->size;
}

UAnimatedKnob::~UAnimatedKnob () = default;

UFilmStrip* UAnimatedKnob::getFilmStrip () const
{
	return FCast<UFilmStrip> (knobHolderImage (filmStrip.get ()));
}

void UAnimatedKnob::setImageSize (const UPoint& size)
{
	filmStrip->size = size;
}

void UAnimatedKnob::clientSizeChanged (const URect& oldClient)
{
	if (style & kSizable)
		setImageSize (UPoint (client.getWidth (), client.getWidth ()));
	UKnob::clientSizeChanged (oldClient);
}

void UAnimatedKnob::drawHandle (UDrawPort& port, const UPoint& point)
{
	// The frame follows the display position, so kInvert plays the strip backwards. The frame is
	// the whole picture, as drawBody does nothing here.
	if (UFilmStrip* strip = getFilmStrip ())
		strip->drawFrameForValueAt (&port, UPoint (0, 0), 0, getDisplayPosition (value));
	lastHandlePoint = point;
}

bool UAnimatedKnob::onMouseDown (const UPoint& where)
{
	// During a drag the alpha test is left out, so further presses reach the base class and are
	// swallowed there. A click outside the strip's bitmap goes there too.
	if ((style & kShaped) && !tracking)
	{
		UFilmStrip* strip = getFilmStrip ();
		UBitmap* image = strip ? strip->getStrip () : nullptr;
		if (image && image->getPlatformBitmap () && where.x >= 0 && where.y >= 0 && where.x < image->getWidth () &&
		    where.y < image->getHeight ())
		{
			UBitmapAccess access (image->getPlatformBitmap (), Graphics::kReadPremultiplied);
			const uint8* row = access.getRow (where.y);
			if (row && where.x < access.getWidth () && row[where.x * 4 + access.alphaIndex] < 50)
				return false; // nearly transparent: for the views behind
		}
	}
	return UKnob::onMouseDown (where);
}

//--- UBitmapKnob --------------------------------------------------------------------

UBitmapKnob::UBitmapKnob ()
: handle (std::make_unique<UScaledBitmapPtr> (nullptr)), background (std::make_unique<UScaledBitmapPtr> (nullptr))
{
}

UBitmapKnob::UBitmapKnob (const URect& rect, uint32 style, UValue* v, UBitmap* handleBitmap, UBitmap* backgroundBitmap,
                          const UPoint& at)
: UKnob (rect, style, v), handle (std::make_unique<UScaledBitmapPtr> (handleBitmap)),
  background (std::make_unique<UScaledBitmapPtr> (backgroundBitmap)), offset (at)
{
	if (backgroundBitmap)
		background->size = UPoint (backgroundBitmap->getWidth (), backgroundBitmap->getHeight ());
	if (handleBitmap)
	{
		handle->size = UPoint (handleBitmap->getWidth (), handleBitmap->getHeight ());
		handleInset = handleBitmap->getHeight () / 2;
		// With an offset the handle is drawn with its corner at the handle point, so the circle
		// itself shrinks: width 40 and a handle 4 high give radius 18. Without one the radius
		// stays 20 and drawBitmapHandle pulls the handle inwards.
		if (offset.x != 0 || offset.y != 0)
			radius = (rect.getWidth () - handleBitmap->getHeight ()) / 2;
		sameSize = backgroundBitmap && handleBitmap->getWidth () == backgroundBitmap->getWidth () &&
		           handleBitmap->getHeight () == backgroundBitmap->getHeight ();
		if (style & kRotateHandle)
			makeRotatedHandle ();
	}
}

// The rotated handle is not shared: the copy starts without one and makes its own when it first
// draws, so each knob releases just what it made.
UBitmapKnob::UBitmapKnob (const UBitmapKnob& other)
: UKnob (other), handle (std::make_unique<UScaledBitmapPtr> (other.handle->getSource ())),
  background (std::make_unique<UScaledBitmapPtr> (other.background->getSource ())), offset (other.offset),
  handleInset (other.handleInset), sameSize (other.sameSize)
{
	handle->size = other.handle->size;
	background->size = other.background->size;
}

UBitmapKnob::~UBitmapKnob ()
{
	dropRotatedHandle ();
}

UBitmap* UBitmapKnob::handleImage () const
{
	return knobHolderImage (handle.get ());
}

UBitmap* UBitmapKnob::backgroundImage () const
{
	return knobHolderImage (background.get ());
}

void UBitmapKnob::dropRotatedHandle ()
{
	if (rotatedHandle)
	{
		rotatedHandle->release ();
		rotatedHandle = nullptr;
	}
}

// Amounts to 135 - 270 * p, lifted into 0..360: 0 gives 135, 0.5 gives 0, and 0.75 gives -67.5,
// hence 292.5.
float UBitmapKnob::handleRotation (float p)
{
	float d = float ((p * 3. * kKnobPi / 2. + 3. * kKnobPi / 4. - 3. * kKnobPi / 2.) * (-180. / kKnobPi));
	if (d < 0.f)
		d += 360.f;
	return d < 0.f ? 0.f : (d > 360.f ? 360.f : d);
}

// Kept until dropRotatedHandle, so repeated drawing at one value rotates the bitmap once. Null
// when there is no handle image.
UBitmap* UBitmapKnob::makeRotatedHandle ()
{
	if (!rotatedHandle)
		if (UBitmap* image = handleImage ())
			rotatedHandle = image->rotated (false, handleRotation (getDisplayPosition (value)));
	return rotatedHandle;
}

void UBitmapKnob::updateFrom (CmObject* sender, int32 message)
{
	// Dropped before the base class sees the change, so any redraw it starts makes a handle at the
	// new angle.
	if (sender == value && message == UValueFlags::kValueChanged && (style & kRotateHandle))
		dropRotatedHandle ();
	UKnob::updateFrom (sender, message);
}

void UBitmapKnob::clientSizeChanged (const URect& oldClient)
{
	if (style & kSizable)
		setImageSize (UPoint (client.getWidth (), client.getWidth ()));
	UKnob::clientSizeChanged (oldClient);
}

void UBitmapKnob::setImageSize (const UPoint& size)
{
	// A handle as large as the background has to grow with it, and its rotated copy was made at
	// the old size. A smaller handle keeps its own size.
	if (sameSize && (style & kRotateHandle))
	{
		dropRotatedHandle ();
		handle->size = size;
	}
	background->size = size;
}

void UBitmapKnob::drawBody (UDrawPort& port, bool force)
{
	UBitmap* image = backgroundImage ();
	if (!image || ((style & kNoBackground) && !force))
		return;
	const int32 w = client.getWidth (), h = client.getHeight ();
	// The offset is where the client's corner lies inside the background, so the knob shows a
	// cutout of a larger picture.
	port.drawBitmapRect (image, URect (offset.x, offset.y, offset.x + w, offset.y + h), URect (0, 0, w, h), 0);
}

void UBitmapKnob::eraseHandle (UDrawPort& port, bool force)
{
	UBitmap* image = backgroundImage ();
	if (!image || ((style & kNoBackground) && !force))
		return;
	UBitmap* h = handleImage ();
	// lastHandlePoint starts at (-1, -1): until a handle has been drawn there is no patch to
	// restore, and the whole background is painted.
	if (!h || lastHandlePoint.x < 0)
	{
		drawBody (port, force);
		return;
	}
	const URect from (lastHandlePoint.x + offset.x, lastHandlePoint.y + offset.y,
	                  lastHandlePoint.x + offset.x + h->getWidth () + 1, lastHandlePoint.y + offset.y + h->getHeight () + 1);
	const URect to (lastHandlePoint.x, lastHandlePoint.y, lastHandlePoint.x + h->getWidth () + 1,
	                lastHandlePoint.y + h->getHeight () + 1);
	port.drawBitmapRect (image, from, to, 0);
}

void UBitmapKnob::drawHandle (UDrawPort& port, const UPoint& point)
{
	if (handleImage ())
		drawBitmapHandle (port, point);
	else
		UKnob::drawHandle (port, point);
	if (style & kShowValue)
	{
		UScheme* scheme = getScheme ();
		String text;
		value->toString (text);
		if (scheme)
		{
			UFont font (scheme->getFont (6));
			font.setColor (UColor (1));
			port.setFont (font);
		}
		port.drawString (text.text16 (), URect (2, 1, client.getWidth (), client.getHeight ()), 0, 0);
	}
}

// Needs a handle image; drawHandle checks for one before calling.
void UBitmapKnob::drawBitmapHandle (UDrawPort& port, const UPoint& point)
{
	UBitmap* image = handleImage ();
	const URect c (0, 0, client.getWidth (), client.getHeight ());
	if (style & kRotateHandle)
	{
		if (UBitmap* turned = makeRotatedHandle ())
		{
			// A handle of the background's size covers the whole client, so the rotation alone
			// shows the value and no placement is needed.
			if (sameSize)
			{
				port.drawBitmapRect (turned, c, c, 0);
				lastHandlePoint = point;
				return;
			}
			image = turned;
		}
	}
	const int32 w = image->getWidth (), h = image->getHeight ();
	UPoint at = point;
	// Radius 20 and inset 2 give t = 0.9: the point (20, 0) moves to a centre of (20, 2), and a 4
	// x 4 handle gets its corner at (18, 0). The radius check keeps the division from meeting 0.
	if (offset.x == 0 && offset.y == 0 && radius > 0)
	{
		// The handle's centre on a circle that keeps the bitmap inside.
		const float t = float (radius - handleInset) / float (radius);
		const int32 halfW = c.getWidth () / 2, halfH = c.getHeight () / 2;
		at.x = c.left + int32 (float (point.x - c.left - halfW) * t) + halfW - w / 2;
		at.y = c.top + halfH + int32 (float (point.y - c.top - halfH) * t) - h / 2;
	}
	port.drawBitmapRect (image, URect (0, 0, w, h), URect (at.x, at.y, at.x + w, at.y + h), 0);
	lastHandlePoint = point;
}
