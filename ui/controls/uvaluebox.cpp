/*
 * Turns wheel, key and mouse input on a number field into steps of its value, and builds a
 * fraction field from a text field and two arrow boxes. The client rectangle holds the text, while
 * the arrow column and the value bar are drawn outside it by drawFrame and hit through
 * onFrameMouseDown. The process-wide mouse mode decides what a press in the text does. Held
 * presses run their own loop on the controller's trackStep (), between beginEdit () and endEdit
 * (). The fraction field hears its fraction and both arrow boxes in updateFrom and keeps them in
 * step.
 */
#include "ui/controls/uvaluebox.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uknobmode.h"
#include "ui/base/guardptr.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/upopupslider.h"
#include "ui/controls/uupdownbox.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformtextedit.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "values/uvalueproxy.h"
#include "values/valueflags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

DEFINE_FCLASS (UValueBox, &UTextEdit::metaClass, 1);
DEFINE_FCLASS (URationalValueBox, &UTextDisplay::metaClass, 1);

namespace {

// The process-wide mouse mode (main thread).
int32 valueBoxMouseMode = UValueBox::kTextInputOnClick;

// Indices into the scheme's tables: a brush, a colour, a font and, from kValueBoxFrameField on,
// the parts for drawElement ().
constexpr int32 kValueBoxButtonFace = 0;
constexpr int32 kValueBoxLabelInactive = 21;
constexpr int32 kValueBoxLabelFont = 1;
constexpr int32 kValueBoxFrameField = 7;
constexpr int32 kValueBoxFrameFieldInactive = 8;
constexpr int32 kValueBoxFrameButton = 9;
constexpr int32 kValueBoxFrameButtonPressed = 10;

// Refreshes the modifiers before reading them, so a loop that asks on each pass notices Shift
// pressed or let go on the way. 0 without a controller.
int32 valueBoxModifiers ()
{
	UController* controller = UController::instance ();
	if (!controller)
		return 0;
	controller->updateModifiers ();
	return controller->getModifiers ();
}

// Right wins over middle when both are down. With no controller the press counts as a left one.
int32 valueBoxClickButton ()
{
	UController* controller = UController::instance ();
	const int32 buttons = controller ? controller->getMouseDownButtons () : 0;
	if (buttons & kRightButton)
		return kRightButton;
	if (buttons & kMiddleButton)
		return kMiddleButton;
	// Control with the left button counts as a right click.
	if (controller && (controller->getModifiers () & kControlModifier))
		return kRightButton;
	return kLeftButton;
}

UColor valueBoxSchemeColor (UScheme* scheme, const char8* name)
{
	// This colour is also the fallback handed to the scheme, and the result when there is no
	// scheme.
	UColor color (15);
	if (scheme)
		scheme->getNamedColorOrARGB (name, color.getARGB (), color);
	return color;
}

} // namespace

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

UValueBox::UValueBox () = default;

// The temporary IPtr lets go of the default value once the base constructor has returned, so the
// base must hold its own reference by then.
UValueBox::UValueBox (const URect& rect, uint32 style, UValue* v, const char16* title, int32 displayWidth)
: UTextEdit (rect, style, v ? v : IPtr<UIntValue>::adopt (new UIntValue (0, 100)).get (), title, displayWidth)
{
	if (hasTitle () && (style & kSizeDisplay) == 0)
		sizeToContent ();
	// While UTextEdit was being constructed this class's version could not run, so the arrow
	// column and the bar's rows are taken off the client here.
	updateClientRect ();
	setWantsFocus (true);
	setFlag (kOwnContextClicks, true);
}

UValueBox::UValueBox (const URect& rect, uint32 style, int32 initial, int32 min, int32 max, const char16* title,
                      int32 displayWidth)
: UValueBox (rect, style, IPtr<UIntValue>::adopt (new UIntValue (min, max)).get (), title, displayWidth)
{
	// The value is new, so the one update that can be pending for it is the one from this setValue
	// (). Cancelling it keeps the initial number from reaching dependents later as a change.
	value->setValue (initial);
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->cancelDeferred (static_cast<FObject*> (value));
}

// The copied frame may already include the band under the field. Without the copied mark the next
// sizeToContent () would add the band a second time.
UValueBox::UValueBox (const UValueBox& other) : UTextEdit (other), barBandAdded (other.barBandAdded)
{
	setWantsFocus (true);
	setFlag (kOwnContextClicks, true);
}

int32 UValueBox::getMouseMode ()
{
	return valueBoxMouseMode;
}

void UValueBox::setMouseMode (int32 mode)
{
	valueBoxMouseMode = mode;
}

// Callers grow a rectangle by this size less one: a border of 3 grows it by 2, a border of 1
// leaves it alone, and 0 (no scheme) shrinks it by 1.
int32 UValueBox::dataFieldBorder () const
{
	UScheme* scheme = getScheme ();
	return scheme ? scheme->getSize (UScheme::findSizeIndex ("datafieldborder")) : 0;
}

// Turns a step as the user sees it into a step of the value: direction (10) is 10, or -10 for a
// reversed range. The result goes to stepValue (), steppedEdit () or a choice between increment ()
// and decrement (), which do not look at the range's direction themselves.
int32 UValueBox::direction (int32 up) const
{
	return (value->getKind () & UValueFlags::kKindReverseRange) ? -up : up;
}

//------------------------------------------------------------------------
// Geometry
//------------------------------------------------------------------------

void UValueBox::updateClientRect ()
{
	// The base sets the full rectangle first, then the arrow column and the bar's rows come off
	// it. drawValueBar paints its background over the same 2 rows above and 4 below, so these
	// numbers change together.
	UTextEdit::updateClientRect ();
	if ((style & kNoUpDown) == 0)
		client.right -= arrowWidth ();
	if (style & kHorizValueBar)
	{
		client.top += 2;
		client.bottom -= 4;
	}
}

void UValueBox::sizeToContent ()
{
	if (!hasTitle ())
		return;
	// The width below is built on the client's, so the client must fit the current frame first.
	// With a client of 40, a title of 30 and a border of 2 the box becomes 40 + 5 + 30 + 14 + 4 =
	// 93 wide, or 83 with the LED look.
	updateClientRect ();
	UScheme* scheme = getScheme ();
	const int32 titleWidth =
	    scheme ? scheme->getFont (kValueBoxLabelFont).getStringWidth (getName ().text16 ()) : 0;
	const int32 width = client.getWidth () + 5 + titleWidth + ((style & kLed) ? 8 : 14 + 2 * dataFieldBorder ());
	int32 height = frame.getHeight ();
	// The band under the field is added once: later calls (autowidth sizes
	// again on value changes) found it in the frame already.
	const bool addBand = (style & kHorizValueBar) && !barBandAdded;
	if (addBand)
		height += kValueBarBand;
	if (width == frame.getWidth () && height == frame.getHeight ())
		return;
	// Marked before the frame changes, so a call that comes back from the change does not add the
	// band again.
	barBandAdded = barBandAdded || addBand;
	URect next (frame.left, frame.top, frame.left + width, frame.top + height);
	if (UView* p = getParent ())
		p->setChildFrame (this, next, isVisible ());
	else
		setFrame (next, false);
	updateClientRect ();
}

void UValueBox::getValueBar (URect& bar, URect& handle) const
{
	bar = URect (1, client.bottom, client.right - 1 - client.left, client.bottom + kValueBarBand);
	if (style & kBorder)
	{
		const int32 grow = dataFieldBorder () - 1;
		bar.inset (-grow, -grow);
	}
	// The handle is 3 pixels wide, so its left edge travels the bar's width less 3. On a bar from
	// 1 to 60 a normalized 0.5 gives 1 + 28 = 29, and 1.0 gives 57, which puts the handle's right
	// edge on the bar's end.
	const float n = value->getNormalized ();
	const int32 left = bar.left + int32 (std::lround (n * float (bar.right - 3 - bar.left)));
	handle = URect (left, bar.top, left + 3, bar.bottom);
}

//------------------------------------------------------------------------
// Stepping
//------------------------------------------------------------------------

void UValueBox::stepValue (int32 n)
{
	if (n == 0)
		return;
	// Ranges wider than 149 move by a share of the range, so 0..1000 goes 10 per step and 0..100
	// goes by units. Flag 8000 keeps unit steps whatever the range. The subtraction is done in 64
	// bits because max - min can overflow 32. At either end the clamp holds the value, and the
	// target is still notified.
	if (!value->getFlag8000 () && int64 (value->getMax ()) - value->getMin () > 149)
	{
		const float step = (value->getFlags () & UValueFlags::kFineSteps) ? 0.0005f : 0.01f;
		const float v = std::clamp (value->getNormalized () + float (n) * step, 0.f, 1.f);
		value->setNormalized (v);
		value->notifyTarget ();
		return;
	}
	// Single steps are left to the value's own increment () and decrement (). Larger counts depend
	// on the type: a float moves n of its steps at once, a fraction is stepped n times, and others
	// jump, so 3 on a value of 10 asks for 13.
	if (n == -1)
		value->decrement ();
	else if (n == 1)
		value->increment ();
	else if (auto* f = FCast<UFloatValue> (value))
		f->setFloatAndNotify (f->getFloat () + float (n) * f->getStep ());
	else if (FCast<URationalValue> (value))
		for (int32 i = 0; i < std::abs (n); ++i)
			n > 0 ? value->increment () : value->decrement ();
	else
		value->setValueAndNotify (value->getValue () + n);
}

// The close is posted, not done on the spot, because callers still have to return through this
// box. They call it after endEdit (), when the change is complete.
void UValueBox::closeAfterChange ()
{
	if ((style & kCloseAfterChange) == 0)
		return;
	if (UWindow* window = getWindow ())
		UWindow::postClose (window);
}

void UValueBox::steppedEdit (int32 count, bool units)
{
	// The reference keeps the box alive if a listener removes it during the steps. Page Up makes
	// ten increment () calls inside one edit. Unlike stepValue (), this takes the value's own
	// steps even in a wide range.
	auto keep = sharePtr (this);
	value->beginEdit ();
	for (int32 i = 0; i < std::abs (count); ++i)
		count > 0 ? value->increment () : value->decrement ();
	value->endEdit (true);
	closeAfterChange ();
}

//------------------------------------------------------------------------
// Messages and keys
//------------------------------------------------------------------------

int32 UValueBox::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Wheel"))
	{
		// Just the sign of the distance counts, so one message is one step however far the wheel
		// turned. "Inverted" and a reversed range each flip it, and together they cancel out. A
		// disabled value still swallows the message, and a wheel step does not trigger
		// kCloseAfterChange.
		if (message->getInt ("Axis") != 2 && value->isEnabled ())
		{
			double d = message->getFloat ("Distance");
			if (message->getInt ("Inverted") != 0)
				d = -d;
			if (value->getKind () & UValueFlags::kKindReverseRange)
				d = -d;
			if (std::fabs (d) > 0.00001)
			{
				auto keep = sharePtr (this);
				value->beginEdit ();
				stepValue (d > 0 ? 1 : -1);
				value->endEdit (false);
			}
		}
		return 1; // never passed on to the views behind
	}
	return UTextEdit::handleMessage (message);
}

// The keys follow the shown direction as the arrows, clicks, drags and the
// wheel do (direction ()): for a value of kind 4 (a pan position) Up, Page
// Up and "+" step it down, so a notch of the wheel up and the Up key move
// it the same way.
bool UValueBox::onKey (const UKeyCode& key)
{
	// Shift is let through because many keyboard layouts need it to type "+". The modifiers are
	// compared whole, so Command with Option goes to the text field.
	if (key.modifiers == kCommandModifier || key.modifiers == (kCommandModifier | kShiftModifier))
	{
		if (key.character == u'+' || key.character == u'-')
		{
			steppedEdit (direction (key.character == u'+' ? 1 : -1), true);
			return true;
		}
		return UTextEdit::onKey (key);
	}
	if (key.modifiers != 0)
		return UTextEdit::onKey (key);
	switch (key.virtualKey)
	{
		case kVKeyUp: steppedEdit (direction (1), true); return true;
		case kVKeyDown: steppedEdit (direction (-1), true); return true;
		case kVKeyPageUp: steppedEdit (direction (10), true); return true;
		case kVKeyPageDown: steppedEdit (direction (-10), true); return true;
		default: return UTextEdit::onKey (key);
	}
}

bool UValueBox::onKeyDown (const UKeyCode& key)
{
	// While text is being edited the keys belong to the editor, so Up and Down do not step the
	// value then.
	if (isEditing ())
		return UTextEdit::onKeyDown (key);
	// The same set of keys that onKey () steps on. A key added there has to be added here too, or
	// it goes to the text field's onKeyDown () first.
	const bool stepping = key.modifiers == 0
	                          ? (key.virtualKey == kVKeyUp || key.virtualKey == kVKeyDown ||
	                             key.virtualKey == kVKeyPageUp || key.virtualKey == kVKeyPageDown)
	                          : ((key.modifiers == kCommandModifier || key.modifiers == (kCommandModifier | kShiftModifier)) &&
	                             (key.character == u'+' || key.character == u'-'));
	if (stepping)
		return onKey (key);
	return UTextEdit::onKeyDown (key);
}

void UValueBox::updateFrom (CmObject* sender, int32 message)
{
	if (sender == value && message == UValueFlags::kValueChanged && (style & kHorizValueBar) && isVisible ())
		invalidateFrame (); // the bar lies partly outside the client rectangle
	UTextEdit::updateFrom (sender, message);
}

bool UValueBox::wantsFocus () const
{
	// Focus on a click serves typing, so the box refuses it in the stepping modes and where a
	// click opens the popup slider.
	if (!UTextEdit::wantsFocus () || valueBoxMouseMode != kTextInputOnClick ||
	    (style & (kPopupSlider | kPopupVertiSlider)) != 0)
		return false;
	if (style & kHorizValueBar)
	{
		UPoint mouse;
		// The bar's zone is the last rows of the client: at a height of 20 a click at y = 14
		// counts (6 < 7) and one at y = 13 does not. onMouseDown () uses the same test, and the
		// two must agree, or a click that opens the slider would take the focus as well.
		if (getMousePosition (mouse) && valueBoxClickButton () == kLeftButton && client.getHeight () - mouse.y < 7)
			return false; // a click on the value bar
	}
	return true;
}

//------------------------------------------------------------------------
// Mouse
//------------------------------------------------------------------------

void UValueBox::openPopupSlider (bool horizontal)
{
	// The slider opens 5 pixels below the middle of the field, or 10 pixels to the right of it at
	// half height. A client of 40 by 20 gives (20, 25) or (50, 10) before the change to screen
	// coordinates.
	UPoint at = horizontal ? UPoint (client.getWidth () / 2, client.getHeight () + 5)
	                       : UPoint (client.getWidth () + 10, client.getHeight () / 2);
	localToScreen (at);
	UPopupSlider::popup (this, at, value, horizontal ? 0x8 : 0x1);
}

bool UValueBox::onMouseDown (const UPoint& where)
{
	// A press on a disabled value, or one that resetOnClick () has used, counts as handled, so
	// nothing below sees it.
	if (!value->isEnabled () || resetOnClick ())
		return true;
	const int32 button = valueBoxClickButton ();
	const int32 modifiers = valueBoxModifiers ();
	const bool onlyOption = modifiers == kOptionModifier;
	if ((style & kHorizValueBar) && button == kLeftButton && client.getHeight () - where.y < 7)
	{
		// In this mode the press is not taken here. onFrameMouseDown () likewise accepts just the
		// handle then, not the whole bar.
		if (sliderMode () == 1)
			return false;
		openPopupSlider ((style & kPopupVertiSlider) == 0);
		return true;
	}
	if (button == kMiddleButton)
	{
		trackMiddleButton (where);
		return true;
	}
	if (valueBoxMouseMode == kTextInputOnClick)
	{
		bool popup = (style & (kPopupSlider | kPopupVertiSlider)) != 0;
		bool horizontal = (style & kPopupSlider) != 0;
		if (onlyOption)
		{
			// Option swaps the two behaviours: a plain field opens the slider unless kNoSlider
			// forbids it, and a popup field goes to text editing. The slider's direction then
			// comes from the alternative style bit.
			popup = !popup && (style & kNoSlider) == 0;
			horizontal = (style & kAltPopupHorizSlider) != 0;
		}
		if (!popup)
			return UTextEdit::onMouseDown (where);
		openPopupSlider (horizontal);
		return true;
	}
	if (onlyOption && (style & kNoSlider) == 0)
	{
		openPopupSlider ((style & kAltPopupHorizSlider) != 0);
		return true;
	}
	// This comes before isSecondClick (), which records each press it is asked about, so a right
	// press handed to the text field does not count towards a double click.
	if (valueBoxMouseMode == kStepOnDrag && button == kRightButton)
		return UTextEdit::onMouseDown (where);
	// The press itself tells a double click: asking the platform would
	// wait for a next click and hold back the first step.
	if (isSecondClick ())
	{
		// The first press of the pair has already run its own tracking. The second takes the
		// focus, or opens the editor if the box has the focus already.
		if (!hasFocus ())
			takeFocus ();
		else if (!isEditing ())
			beginEdit ();
		return true;
	}
	if (valueBoxMouseMode == kStepOnClick)
	{
		trackClicks (button == kRightButton);
		return true;
	}
	if (button != kLeftButton)
		return false;
	trackDrag (where);
	return true;
}

// Tells whether this press follows the last one closely in time and place, and records it for the
// next call, so it must be asked once per press. The caller owns the two records.
bool UValueBox::isSecondPress (uint32& lastTime, Point& lastPoint)
{
	UController* controller = UController::instance ();
	if (!controller)
		return false;
	const uint32 now = UController::getTickCount ();
	const Point at = controller->getMouseDownPoint ();
	const bool second = UController::ticksBetween (lastTime, now) <= kDoubleClickMs &&
	                    std::abs (at.x - lastPoint.x) <= kDoubleClickDistance &&
	                    std::abs (at.y - lastPoint.y) <= kDoubleClickDistance;
	lastTime = now;
	// After a pair the stored point is moved far away, so a third quick press starts a new pair:
	// four quick presses on one spot give false, true, false, true.
	lastPoint = second ? Point (-100000, -100000) : at;
	return second;
}

bool UValueBox::isSecondClick () { return isSecondPress (lastPressTime, lastPress); }

void UValueBox::trackMiddleButton (const UPoint& where)
{
	auto keep = sharePtr (this);
	UController* controller = UController::instance ();
	value->beginEdit ();
	bool up = true;
	UPoint mouse = where;
	while (getMouseButtons () != 0 && controller && controller->trackStep ())
	{
		// One step, or two with Shift, is made on each tracking pass without any delay. The
		// pointer above the press point means up and below it down. At the same height the last
		// direction goes on, which is up at the start.
		if (mouse.y < where.y)
			up = true;
		else if (mouse.y > where.y)
			up = false;
		const int32 times = (valueBoxModifiers () & kShiftModifier) ? 2 : 1;
		for (int32 i = 0; i < times; ++i)
			up ? value->increment () : value->decrement ();
		getMousePosition (mouse);
	}
	value->endEdit (true);
	closeAfterChange ();
}

void UValueBox::trackClicks (bool rightButton)
{
	auto keep = sharePtr (this);
	UController* controller = UController::instance ();
	// The left button steps down and the right one up, both turned round for a reversed range.
	const int32 count = direction (rightButton ? 1 : -1);
	value->beginEdit ();
	stepValue (count);
	// The next steps after 300 ms, 100 ms more, then every 30 ms.
	uint32 next = UController::getTickCount () + 300;
	int32 steps = 1;
	while (controller && controller->trackStep () && getMouseButtons () != 0)
	{
		if (UController::ticksBetween (next, UController::getTickCount ()) < 0)
			continue;
		stepValue (count);
		// Counted from the due time, not from now, so a late pass does not shift the rhythm. Steps
		// fall at 0, 300, 400, 430 and 460 ms, and a press let go at 410 makes three.
		next += steps == 1 ? 100 : 30;
		++steps;
	}
	value->endEdit (true);
	closeAfterChange ();
}

void UValueBox::trackDrag (const UPoint& where)
{
	auto keep = sharePtr (this);
	UController* controller = UController::instance ();
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = getWindow ();
	// The drag may bring this box's window to the front, and the window active before gets its
	// place back at the end. The guarded pointer is for the case that it is destroyed while the
	// button is down.
	GuardPtr<UWindow> saved (desktop ? desktop->getActiveWindow () : nullptr);
	if (window && desktop && desktop->getActiveWindow () != window)
		window->activateWindow ();
	value->beginEdit ();
	int32 lastY = where.y, distance = 0;
	bool moved = false;
	while (controller && controller->trackStep () && getMouseButtons () != 0)
	{
		UPoint mouse;
		// Sideways movement alone does nothing, since just the height is compared.
		if (!getMousePosition (mouse) || mouse.y == lastY)
			continue;
		distance += lastY - mouse.y; // up counts positive
		lastY = mouse.y;
		if (!moved)
		{
			// The first movement steps once at any size, so the value answers at once. Its pixels
			// stay in the distance and count towards the next step.
			moved = true;
			stepValue (direction (distance > 0 ? 1 : -1));
			continue;
		}
		// Three pixels make a step and the remainder is carried over. After a first move of 2 up,
		// 5 more make 7: two steps, with 1 left. Division and remainder both round towards zero,
		// so dragging down works the same: -4 is one step back, with -1 left.
		const int32 steps = distance / 3;
		if (steps != 0)
		{
			stepValue (direction (steps));
			distance %= 3;
		}
	}
	value->endEdit (true);
	if (window && saved.get () && desktop && desktop->getActiveWindow () != saved.get ())
		saved->activateWindow ();
	closeAfterChange ();
}

bool UValueBox::onFrameMouseDown (const UPoint& at)
{
	if (!value->isEnabled () || resetOnClick ())
		return true;
	if ((style & kNoUpDown) == 0)
	{
		if (isEditing ())
		{
			// The typed number first, so the arrow steps from it.
			String typed, current;
			getText (typed);
			value->toString (current);
			// Committed just when the text differs from the value's own, so a press on the arrows
			// in an untouched editor causes no extra change.
			if (typed.compare (current) != 0)
				commitText (typed.text16 ());
		}
		if (trackArrows (at))
			return true;
	}
	if (style & kHorizValueBar)
	{
		// Reached for presses outside the arrows. The slider opens from anywhere on the bar, or
		// from the 3-pixel handle alone when sliderMode () is 1.
		URect bar, handle;
		getValueBar (bar, handle);
		const URect& target = sliderMode () == 1 ? handle : bar;
		if (target.contains (at))
		{
			openPopupSlider ((style & kPopupVertiSlider) == 0);
			return true;
		}
	}
	return false;
}

bool UValueBox::trackArrows (const UPoint& at)
{
	// The halves are in frame coordinates, because the arrow column lies to the right of the
	// client.
	const int32 half = frame.getHeight () / 2;
	const URect up (client.right, 0, client.right + kArrowWidth, half);
	const URect down (client.right, half, client.right + kArrowWidth, frame.getHeight ());
	if (!up.contains (at) && !down.contains (at))
		return false;
	auto keep = sharePtr (this);
	UController* controller = UController::instance ();
	const bool led = (style & kLed) != 0;
	value->beginEdit ();
	// No part has this number, so the first pass draws the arrows in their pressed state.
	int32 pressed = -1;
	bool first = true;
	uint32 next = 0;
	UPoint mouse (at.x - client.left, at.y - client.top);
	do
	{
		// getMousePosition () gives client coordinates while the halves are in the frame's, so the
		// client's origin is added back. The press point had it taken off above for the same
		// reason.
		const UPoint f (mouse.x + client.left, mouse.y + client.top);
		const int32 part = up.contains (f) ? 1 : down.contains (f) ? 2 : 0;
		if (part != pressed && !led)
		{
			UDrawPort port (this);
			port.activate ();
			drawArrows (port, part);
		}
		pressed = part;
		const uint32 now = UController::getTickCount ();
		if (first || UController::ticksBetween (next, now) >= 0)
		{
			// The rhythm goes on while the pointer is off the arrows.
			if (part != 0)
				direction (part == 1 ? 1 : -1) > 0 ? value->increment () : value->decrement ();
			// The first wait runs from the press and the later ones from the due time, so steps
			// come at 0, 200, 250 and 300 ms even when a pass is late. The loop tests the button
			// at its end, so a press that is already released still steps once.
			next = first ? now + 200 : next + 50;
			first = false;
		}
		if (!controller || !controller->trackStep ())
			break;
		getMousePosition (mouse);
	} while (getMouseButtons () != 0);
	// Puts the arrows back to unpressed however the loop ended. The LED look shows no pressed
	// state and needs no redraw.
	if (!led)
	{
		UDrawPort port (this);
		port.activate ();
		drawArrows (port, 0);
	}
	value->endEdit (true);
	closeAfterChange ();
	return true;
}

//------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------

bool UValueBox::drawFrame (URect& area)
{
	if (style & kNoDraw)
		return true;
	const bool arrows = (style & kNoUpDown) == 0, led = (style & kLed) != 0;
	if (!arrows && (style & kBorder) == 0 && (style & kHorizValueBar) == 0 && !hasTitle ())
		return true;
	UScheme* scheme = getScheme ();
	UDrawPort port (this);
	port.activate ();
	// This rectangle grows as the parts are added, and the title is placed from its final size.
	// The LED column joins before the border, so the outline encloses it. The plain column joins
	// after, so that the field's frame leaves it out.
	URect r (client);
	if (style & kHorizValueBar)
		r.bottom += kValueBarBand;
	if (led && arrows)
	{
		r.right += kLedArrowWidth;
		drawArrows (port, 0);
	}
	if (style & kBorder)
	{
		if (!led)
		{
			const int32 b = dataFieldBorder ();
			r.inset (-b, -b);
			if (scheme)
				scheme->drawElement (port, r, value->isEnabled () ? kValueBoxFrameField : kValueBoxFrameFieldInactive,
				                     nullptr);
		}
		else
		{
			port.setPen (UPen (font.getColor ()));
			port.frameRect (r);
		}
	}
	// The plain arrows come after the field's frame, which would otherwise paint over any part
	// they share.
	if (!led && arrows)
		drawArrows (port, 0);
	if (style & kHorizValueBar)
		drawValueBar (port);
	if (!led && arrows)
		r.right += kArrowWidth;
	if (hasTitle ())
		drawTitle (port, r);
	return true;
}

void UValueBox::drawArrows (UDrawPort& port, int32 pressed)
{
	// Tested here as well as in drawFrame (), because trackArrows () draws the arrows directly.
	if (style & kNoDraw)
		return;
	const bool led = (style & kLed) != 0;
	UScheme* scheme = getScheme ();
	URect column (client.right, client.top, client.right + arrowWidth (), client.bottom);
	// The LED outline is one pixel on the field's rectangle grown by the
	// column: a wider scheme border would push the column across it.
	if ((style & kBorder) && !led)
	{
		const int32 grow = dataFieldBorder () - 1;
		column.inset (-grow, -grow);
	}
	column.left = led ? client.right : client.right + 3;
	const int32 middle = (column.top + column.bottom) / 2;
	const URect upHalf (column.left, column.top, column.right, middle);
	const URect downHalf (column.left, middle, column.right, column.bottom);
	UPen pen = port.getPen ();
	if (!led)
	{
		// Without a scheme there are no button faces, and the triangles alone are drawn with the
		// port's current pen.
		if (scheme)
		{
			port.setBrush (scheme->getBrush (kValueBoxButtonFace));
			port.drawRect (column);
			scheme->drawElement (port, upHalf, pressed == 1 ? kValueBoxFrameButtonPressed : kValueBoxFrameButton, nullptr);
			scheme->drawElement (port, downHalf, pressed == 2 ? kValueBoxFrameButtonPressed : kValueBoxFrameButton,
			                     nullptr);
			if (!value->isEnabled ())
				pen = UPen (scheme->getColor (kValueBoxLabelInactive));
		}
	}
	else
	{
		if ((style & kTransparent) == 0)
		{
			URect fill (column);
			// updateClientRect () took rows off the client for the bar, and a negative inset grows
			// the fill back over them.
			if (style & kHorizValueBar)
				fill.inset (0, -4);
			port.setBrush (UBrush (getBackgroundColor ()));
			port.drawRect (fill);
		}
		pen = UPen (ledArrowColor ());
	}
	// Each row is filled as a rectangle one pixel high, so a triangle is
	// exactly 1, 3 and 5 pixels wide on the centre column whatever the back
	// end makes of a line's end point: centred in the 7-pixel LED column
	// with one pixel free on either side.
	port.setPen (pen);
	port.setBrush (UBrush (pen.color));
	const int32 x = column.left + (column.right - column.left) / 2;
	auto row = [&] (int32 y, int32 width) { port.drawRect (URect (x - width / 2, y, x + width / 2 + 1, y + 1)); };
	// For a column from 0 to 20 the middle is 10: the upper triangle fills rows 3, 4 and 5 and the
	// lower one rows 14, 15 and 16, widest where they face each other.
	const int32 u = column.top + (middle - column.top) / 2;
	row (u - 2, 1);
	row (u - 1, 3);
	row (u, 5);
	const int32 d = middle + (column.bottom - middle) / 2;
	row (d - 1, 5);
	row (d, 3);
	row (d + 1, 1);
}

UColor UValueBox::ledArrowColor ()
{
	// The skin's gadget colour where it names one; a skin without it would
	// leave the arrows black on the dark LED field, so they take the
	// field's text colour instead (greyed with the value).
	UColor named;
	// The lookup just tells whether the skin names the colour; the colour returned is the
	// gadgetColor member.
	if (UScheme* scheme = UScheme::getDefault (); scheme && scheme->getNamedColor ("datafieldledgadget", named))
		return gadgetColor;
	return getTextFont ().getColor ();
}

void UValueBox::drawValueBar (UDrawPort& port)
{
	if ((style & kHorizValueBar) == 0 || (style & kNoDraw))
		return;
	if ((style & kTransparent) == 0)
		if (UBrush* background = getBackground ())
		{
			port.setBrush (*background);
			port.drawRect (URect (client.left, client.top - 2, client.right, client.bottom + 4));
		}
	URect band (client.left, client.bottom, client.right, client.bottom + kValueBarBand);
	if (style & kBorder)
	{
		// With a border of 3 the band reaches 2 pixels further on both sides, less one at the
		// right.
		const int32 grow = dataFieldBorder () - 1;
		band.left -= grow;
		band.right += grow;
		band.right -= 1;
	}
	const URect bar (band.left + 1, band.top + 1, band.right - 1, band.bottom - 4);
	UScheme* scheme = getScheme ();
	port.setBrush (UBrush (valueBoxSchemeColor (scheme, "valuebarback")));
	port.drawRect (bar);
	// The same 3-pixel handle and travel as in getValueBar (), which is used for hit testing: a
	// change to one formula belongs in both.
	const int32 handleLeft = bar.left + int32 (std::lround (value->getNormalized () * float (bar.right - 3 - bar.left)));
	const URect handle (handleLeft, bar.top, handleLeft + 3, bar.bottom);
	URect filled (bar.left, bar.top, handle.left, bar.bottom);
	if (style & kBilinear)
	{
		// A bilinear bar fills from the centre to the handle. On a bar from 1 to 60 the centre is
		// 29: a value of 0.25 puts the handle at 15 and fills 18 to 29, and 0.75 puts it at 43 and
		// fills 29 to 43. At 0.5 the fill is empty and is skipped.
		const int32 centre = bar.left + (bar.right - bar.left - 3) / 2;
		filled = handle.left < centre ? URect (handle.right, bar.top, centre, bar.bottom)
		                              : URect (centre, bar.top, handle.left, bar.bottom);
	}
	if (!filled.isEmpty ())
	{
		port.setBrush (UBrush (valueBoxSchemeColor (scheme, "valuebar")));
		port.drawRect (filled);
	}
	port.setBrush (UBrush (valueBoxSchemeColor (scheme, "valuebarhandle")));
	port.drawRect (handle);
}

//------------------------------------------------------------------------
// URationalValueBox
//------------------------------------------------------------------------

URationalValueBox::URationalValueBox () = default;

URationalValueBox::URationalValueBox (const URect& rect, uint32 style, const char16* title, UValue* v)
: UTextDisplay (rect, style, v, title, -1)
{
	// Must come before buildChildren (), which hands the value to the inner text field and reads
	// its two numbers.
	if (!v)
		setValue (IPtr<URationalValue>::adopt (new URationalValue).get ());
	buildChildren ();
	setWantsFocus (true);
}

URationalValueBox::URationalValueBox (const URationalValueBox& other) : UTextDisplay (other)
{
	// The copy builds its own arrow boxes, because their values must target this view and not the
	// one copied from.
	buildChildren ();
	setWantsFocus (true);
}

// The number values hold this view as their target and can outlive it if something else refers to
// them, so the link is cut first.
URationalValueBox::~URationalValueBox ()
{
	for (UUpDownBox* box : {numeratorBox, denominatorBox})
		if (box)
			box->getValue ()->setTarget (nullptr, 0, false);
}

// Finds the fraction either directly or one proxy deep. Null for other values, and callers must
// expect that.
URationalValue* URationalValueBox::getRational () const
{
	if (auto* rational = FCast<URationalValue> (value))
		return rational;
	if (auto* proxy = FCast<UValueProxy> (value))
		return FCast<URationalValue> (proxy->getSourceValue ());
	return nullptr;
}

void URationalValueBox::buildChildren ()
{
	updateClientRect ();
	const bool led = (style & kLed) != 0;
	const int32 w = client.getWidth (), h = client.getHeight (), e = led ? 7 : 9;
	// The inner field gets the style without the border, as setStyle () also sees to later.
	textEdit = new UTextEdit (URect (e, 0, w - e, h), style & ~uint32 (kBorder), value, getName ().text16 (), 0);
	textEdit->setSizeMode (0xF00);
	textEdit->setAlignment (0);
	const uint32 boxStyle = led ? 0x101u : 0x1u;
	auto makeBox = [&] (const URect& r, uint32 sizeMode, int32 tag, int32 min, int32 number) {
		auto own = IPtr<UIntValue>::adopt (new UIntValue (min, 10000));
		own->setFlag8000 (true);
		own->setValue (number);
		// The target is set after the start number, so that number is not addressed to this view
		// while it is still being built.
		own->setTarget (this, tag, false);
		auto* box = new UUpDownBox (r, boxStyle, own.get (), nullptr);
		box->setBackgroundBrush (UBrush (getBackgroundColor ()));
		box->setSizeMode (sizeMode);
		return box;
	};
	URationalValue* rational = getRational ();
	// The denominator's box is made first because updateFrom () takes a set numeratorBox to mean
	// that both exist. The denominator starts at 1, so its arrows cannot reach 0, while the
	// numerator may go to 0.
	denominatorBox = makeBox (led ? URect (w - 7, 0, w, h) : URect (w - 9, 0, w + 1, h + 1), 0xE00, kDenominatorTag, 1,
	                          rational ? rational->getDenominator () : 1);
	numeratorBox = makeBox (led ? URect (0, 0, 7, h) : URect (0, 0, 10, h + 1), 0xB00, kNumeratorTag, 0,
	                        rational ? rational->getNumerator () : 1);
	addView (denominatorBox);
	addView (numeratorBox);
	addView (textEdit);
}

void URationalValueBox::showFraction ()
{
	// Without a fraction the boxes are left as they are.
	if (URationalValue* rational = getRational ())
	{
		numeratorBox->getValue ()->setValue (rational->getNumerator ());
		denominatorBox->getValue ()->setValue (rational->getDenominator ());
	}
}

void URationalValueBox::updateFrom (CmObject* sender, int32 message)
{
	URationalValue* rational = getRational ();
	auto* from = FCast<UValue> (sender);
	// The first route: the fraction, or the proxy in front of it, has changed, and the boxes take
	// over its numbers. A destroyed value goes on to the base instead.
	if (from && rational && (sender == rational || sender == value) && message != UValueFlags::kValueDestroyed)
	{
		if (rational->isEnabled () && numeratorBox)
			showFraction ();
		// The base displays the proxy, so a message from the fraction behind it stops here once
		// the boxes are updated.
		if (sender == rational && sender != value)
			return;
		UTextDisplay::updateFrom (sender, message);
		return;
	}
	if (from && numeratorBox && (from == denominatorBox->getValue () || from == numeratorBox->getValue ()))
	{
		if (!rational)
			return; // no fraction: the boxes keep their own numbers
		const bool denominator = from == denominatorBox->getValue ();
		const int32 number = from->getValue ();
		// Numbers already equal are not written back, which ends the round trip when showFraction
		// () itself has set the box. With 3/4, a press on the denominator's up arrow gives 5 and
		// the fraction becomes 3/5.
		if (denominator && number != rational->getDenominator ())
			rational->setRationalAndNotify (rational->getNumerator (), number);
		else if (!denominator && number != rational->getNumerator ())
			rational->setRationalAndNotify (number, rational->getDenominator ());
		showFraction (); // the fraction may have changed the number
		return;
	}
	UTextDisplay::updateFrom (sender, message);
}

void URationalValueBox::setStyle (uint32 newStyle)
{
	UTextDisplay::setStyle (newStyle);
	// The child is null until buildChildren () has run, so a style set before that reaches the
	// base alone.
	if (textEdit)
		textEdit->setStyle (newStyle & ~uint32 (kBorder));
}

void URationalValueBox::setFont (const UFont& newFont)
{
	UTextDisplay::setFont (newFont);
	if (textEdit)
		textEdit->setFont (newFont);
}

void URationalValueBox::setAlignment (uint8 bits)
{
	// Goes to the inner field alone, since that one shows the text; the base is not told.
	if (textEdit)
		textEdit->setAlignment (bits);
}

void URationalValueBox::setBackgroundColor (const UBrush& brush)
{
	if (textEdit)
		textEdit->setBackgroundColor (brush);
	// The arrow boxes get a plain brush of the same colour, and like the inner field they may not
	// exist yet.
	for (UUpDownBox* box : {numeratorBox, denominatorBox})
		if (box)
			box->setBackgroundBrush (UBrush (brush.getColor ()));
}
