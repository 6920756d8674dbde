/*
 * Moves a line of text sideways in a loop by changing one position value that the scroll view
 * follows. layout places two copies of the text one cycle apart; timer messages reach
 * handleMessage, which advances the position and jumps back to 0 once the second copy stands where
 * the first one began, so the jump does not show. updateFrom lays out again on a new text and
 * starts or stops the timer on mode changes, while a drag pauses the timer and sets the same
 * position by hand. The skin constructor at the end builds a ticker from a node's attributes.
 */
#include "ui/controls/uscrolldisplay.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ubitmaptextdisplay.h"
#include "ui/controls/uhoverpad.h"
#include "ui/base/utimer.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/uscrollview.h"

#include <algorithm>

//------------------------------------------------------------------------
// UFullTextDisplay
//------------------------------------------------------------------------

DEFINE_FCLASS (UFullTextDisplay, &UTextDisplay::metaClass, 1);

// Replaces the base drawing, so the background and the font must be set up here before the string
// is drawn.
void UFullTextDisplay::drawText (UDrawPort& port, const URect& rect)
{
	String text;
	getShownText (text);
	prepareBackground (port);
	applyTextFont (port);
	port.drawString (text.text16 (), rect, getAlignment (), (getAlignment () & kAlignLeft) != 0 ? 3 : 1);
}

//------------------------------------------------------------------------
// Definitions
//------------------------------------------------------------------------

DEFINE_FCLASS (UScrollDisplayDef, &CmObject::metaClass, 1);
DEFINE_FCLASS (UBitmapScrollDisplayDef, &UScrollDisplayDef::metaClass, 1);

UView* UScrollDisplayDef::createDisplay (const URect& rect, UValue* value)
{
	return new UFullTextDisplay (rect, UTextDisplay::kTransparent, value, nullptr);
}

int32 UScrollDisplayDef::getDisplayWidth (UView* display)
{
	// A missing display counts as 0 wide, and getCycle then yields the larger of the gap and the
	// client width. The type test also guards the cast below.
	if (!display || !display->isTypeOf ("UTextDisplay", true))
		return 0;
	auto* text = static_cast<UTextDisplay*> (display);
	String shown;
	text->getText (shown);
	return text->getFont ().getStringWidth (shown.text16 ());
}

UBitmapScrollDisplayDef::UBitmapScrollDisplayDef (UBitmapFont* newFont) : font (newFont)
{
	if (font)
		font->addRef ();
}

UBitmapScrollDisplayDef::UBitmapScrollDisplayDef (const UBitmapScrollDisplayDef& other)
: UScrollDisplayDef (other), font (other.font)
{
	// Each definition owns one reference to the shared font, which its destructor gives back;
	// without this one the font could go while the other definition still uses it.
	if (font)
		font->addRef ();
}

UBitmapScrollDisplayDef::~UBitmapScrollDisplayDef ()
{
	if (font)
		font->release ();
}

UView* UBitmapScrollDisplayDef::createDisplay (const URect& rect, UValue* value)
{
	return new UBitmapTextDisplay (rect, 0, value, font, nullptr);
}

int32 UBitmapScrollDisplayDef::getDisplayWidth (UView* display)
{
	if (!font || !display || !display->isTypeOf ("UBitmapTextDisplay", true))
		return 0;
	String shown;
	static_cast<UTextDisplay*> (display)->getText (shown);
	return font->getStringWidth (shown.text16 ());
}

//------------------------------------------------------------------------
// UScrollDisplay
//------------------------------------------------------------------------

DEFINE_FCLASS (UScrollDisplay, &UControl::metaClass, 1);

// The order of the steps matters: addHoverPad needs modeValue, build needs the definition, the
// text value and positionValue, and the starting position needs the displays that build makes.
UScrollDisplay::UScrollDisplay (const URect& size, UValue* givenValue, uint64 scrollStyle,
                                UScrollDisplayDef* givenDefinition, UValue* givenModeValue, const char16* name,
                                uint32 givenStyle)
: UControl (size, name, givenValue, givenStyle)
{
	// Either branch leaves exactly one counted reference for the destructor to release: an added
	// one for a given definition, the creation reference for a new one. The mode value below works
	// the same way.
	if (givenDefinition)
	{
		definition = givenDefinition;
		definition->addRef ();
	}
	else
		definition = new UScrollDisplayDef;
	// A given mode value wins over the hover style: the constructor then adds no pad.
	const bool hover = givenModeValue == nullptr && (style & kScrollOnHover) != 0;
	if (givenModeValue)
	{
		modeValue = givenModeValue;
		modeValue->addRef ();
	}
	else
		modeValue = new UIntValue (0, 1);
	if (hover)
	{
		addHoverPad ();
		// The pad only changes the mode value. This bit makes updateFrom start and stop the ticker
		// on that change, and keeps the constructor from starting it.
		style |= kScrollViaModeValue;
	}
	modeValue->addDependent (this);
	if (!givenValue)
	{
		auto own = adoptPtr (new UStringValue);
		setValue (own.get ());
	}
	// The wide maximum is provisional; layout, called from build, sets it to the cycle plus the
	// text width.
	positionValue = new UIntValue (0, 2147483647);
	build (scrollStyle);
	if ((style & kScrollViaModeValue) == 0)
		setRunning (true);
	// Begins with the second copy about to enter at the right edge: a text of 200, a client width
	// of 100 and a gap of 10 give 110, so the view covers 110 to 210 and the second copy starts at
	// 210.
	if (repeatMode ())
		setPosition (getTextWidth () - getClientRect ().getWidth () + distance);
}

UScrollDisplay::UScrollDisplay (const UScrollDisplay& other)
: UControl (other), distance (other.distance), step (other.step), rate (other.rate), modeValue (other.modeValue),
  positionValue (other.positionValue), definition (other.definition)
{
	modeValue->addRef ();
	modeValue->addDependent (this);
	// Both tickers now hold the same position object, so moving either one changes the position of
	// both.
	positionValue->addRef ();
	definition->addRef ();
	if ((style & kScrollOnHover) != 0)
		addHoverPad ();
	build (other.scrollView ? other.scrollView->getStyle () : 0);
}

UScrollDisplay::~UScrollDisplay ()
{
	// The timer goes first because it calls back into this object. The mode value may outlive the
	// ticker, so the dependency must be removed before the reference is released.
	dropTimer ();
	running = false;
	definition->release ();
	positionValue->release ();
	modeValue->removeDependent (this);
	modeValue->release ();
}

void UScrollDisplay::addHoverPad ()
{
	auto* pad =
	    new UHoverPad (URect (0, 0, getWidth (), getHeight ()), modeValue, UHoverPad::kDelayEnter, kHoverDelay);
	// Attached on all four sides so that the pad keeps covering the ticker when it is resized.
	pad->setSizeMode (kAttachLeft | kAttachTop | kAttachRight | kAttachBottom);
	addView (pad);
}

void UScrollDisplay::build (uint64 scrollStyle)
{
	const URect client (0, 0, getClientRect ().getWidth (), getClientRect ().getHeight ());
	// Both displays are bound to the same value, so a new text reaches the two copies alike.
	firstDisplay = definition->createDisplay (client, value);
	secondDisplay = definition->createDisplay (client, value);
	holder = new UView (client);
	// A definition can be overridden to return no view; layout then leaves the frames alone.
	if (firstDisplay)
		holder->addView (firstDisplay);
	if (secondDisplay)
		holder->addView (secondDisplay);
	// The scroll view keeps its hands off the position's range: the ticker
	// sets it to two cycles so the position can pass the second display.
	scrollView = new UScrollView (client,
	                              scrollStyle | UScrollView::kTransparent | UScrollView::kNoScreenCopy |
	                                  UScrollView::kSlaveTargetHorizontal,
	                              holder, 0);
	scrollView->setSizeMode (kAttachLeft | kAttachTop | kAttachRight | kAttachBottom);
	// This link is what lets ticks and drags scroll by setting positionValue alone.
	scrollView->setHorizontalValue (positionValue);
	// Index 0 puts the scroll view before a hover pad added earlier, so the pad stays over the
	// text.
	insertView (0, scrollView);
	layout ();
}

bool UScrollDisplay::repeatMode () const
{
	return modeValue->getValue () != 0 && (style & kScrollViaModeValue) == 0;
}

int32 UScrollDisplay::getTextWidth () const
{
	return definition->getDisplayWidth (firstDisplay);
}

int32 UScrollDisplay::getCycle () const
{
	// A text of 200 with a gap of 10 in a width of 100 gives 210. A text of 40 would give 50, so
	// the width of 100 is used instead; otherwise the second copy would show beside the first.
	return std::max (getTextWidth () + distance, getClientRect ().getWidth ());
}

int32 UScrollDisplay::getPosition () const
{
	return positionValue->getValue ();
}

void UScrollDisplay::setPosition (int32 position)
{
	positionValue->setValue (position);
}

void UScrollDisplay::layout ()
{
	if (!firstDisplay || !secondDisplay || !holder)
		return;
	const int32 w = getTextWidth ();
	const int32 cycle = getCycle ();
	const int32 height = getClientRect ().getHeight ();
	// Updated only under this style bit, the same one under which setRunning reads it. A text
	// exactly as wide as the control does not need scrolling.
	if ((style & kOnlyIfHidden) != 0)
		needsScroll = getClientRect ().getWidth () < w;
	holder->setChildFrame (firstDisplay, URect (0, 0, w, height), true);
	// For a text of 200 and a cycle of 210 the second copy spans 210 to 410, and both the
	// position's maximum and the holder's width become 410.
	holder->setChildFrame (secondDisplay, URect (cycle, 0, cycle + w, height), true);
	positionValue->setMax (cycle + w);
	// The holder keeps its scrolled place; only its extent changes.
	const int32 left = holder->getFrame ().left;
	if (UView* container = holder->getParent ())
		container->setChildFrame (holder, URect (left, 0, left + cycle + w, height), true);
	else
		holder->setFrame (URect (left, 0, left + cycle + w, height), true);
}

void UScrollDisplay::setFont (const UFont& font)
{
	for (UView* display : {firstDisplay, secondDisplay})
		if (display && display->isTypeOf ("UTextDisplay", true))
			static_cast<UTextDisplay*> (display)->setFont (font);
	// A new font can change the text width, on which the frames and the cycle depend.
	layout ();
}

void UScrollDisplay::setBackground (const UBrush& brush)
{
	if (scrollView)
		scrollView->setBackground (UBrush (brush.getColor ()));
	for (UView* display : {firstDisplay, secondDisplay})
		if (display && display->isTypeOf ("UTextDisplay", true))
			static_cast<UTextDisplay*> (display)->setBackgroundColor (UBrush (brush.getColor ()));
}

void UScrollDisplay::dropTimer ()
{
	if (timer)
	{
		timer->stop ();
		// Clearing the pointer makes a further call do nothing; both setRunning and the destructor
		// come through here.
		timer = nullptr;
	}
}

void UScrollDisplay::setRunning (bool run)
{
	if (!isShown () || run == running)
		return;
	// Any old timer is dropped before a new one is made, so the ticker never has two running.
	dropTimer ();
	running = false;
	if (!run)
		return;
	// running stays false here, so a later call can still start the ticker once layout finds the
	// text too wide.
	if ((style & kOnlyIfHidden) != 0 && !needsScroll)
		return;
	// Repeat mode ticks ten times as often: a rate of 40 gives 4 ms. The lower bound of 1 matters
	// for rates under 10, where the division gives 0.
	timer = new UTimer (this, 0, repeatMode () ? std::max (rate / 10, 1) : std::max (rate, 1));
	running = true;
}

void UScrollDisplay::restart ()
{
	if (!running)
		return;
	// Two calls are needed because setRunning ignores a request for the state it is already in,
	// and the interval is fixed when the timer is made.
	setRunning (false);
	setRunning (true);
}

void UScrollDisplay::toggle ()
{
	setRunning (!running);
}

int32 UScrollDisplay::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Timer"))
		return 0;
	// A tick that arrives after the ticker stopped is taken but moves nothing.
	if (!running)
		return 1;
	const bool repeat = repeatMode ();
	// Repeat mode moves three steps a tick, others one. The sum is 64-bit so that it cannot
	// overflow near the top of the range.
	const int64 p = int64 (getPosition ()) + step + (repeat ? 2 * int64 (step) : 0);
	// The wrap point is read from the second copy's actual frame, so it matches what is on screen.
	const int32 cycle = secondDisplay ? secondDisplay->getFrame ().left : getCycle ();
	if (p < cycle)
		setPosition (int32 (p));
	else
	{
		// Any overshoot is dropped: with a cycle of 210 and a step of 4, position 208 goes to 0,
		// not to 2.
		setPosition (0);
		// With neither repeat mode nor a driving mode value, the text runs through once and then
		// rests at its start.
		if (!repeat && (style & kScrollViaModeValue) == 0)
			setRunning (false);
	}
	return 1;
}

void UScrollDisplay::updateFrom (CmObject* sender, int32 message)
{
	if (message == 1 && sender != nullptr &&
	    (sender == static_cast<CmObject*> (value) || sender == static_cast<CmObject*> (modeValue)))
	{
		auto keep = sharePtr (this);
		if (sender == static_cast<CmObject*> (value))
		{
			// The frames and needsScroll must fit the new text before setRunning below decides
			// whether it has to scroll.
			layout ();
			setPosition (0);
		}
		// A ticker that the mode value does not drive sets off again on any change of text or
		// mode. One already running keeps its timer.
		if ((style & kScrollViaModeValue) == 0)
		{
			if (repeatMode ())
				setPosition (getTextWidth () - getClientRect ().getWidth () + distance);
			setRunning (true);
		}
		else if (modeValue->getValue () != 0)
			setRunning (true);
		else
		{
			setPosition (0);
			setRunning (false);
		}
	}
	if (sender == static_cast<CmObject*> (modeValue))
		return; // held counted: it cannot go before us
	UControl::updateFrom (sender, message);
}

bool UScrollDisplay::redrawRect (const URect& area)
{
	if (!isVisible ())
		return false;
	return invalidateRect (area);
}

bool UScrollDisplay::onMouseDown (const UPoint& where)
{
	// Returning false leaves the click to others.
	if ((style & kClickThrough) != 0)
		return false;
	UController* controller = UController::instance ();
	// The style bit is tested first, so a no-drag ticker never enters drag detection.
	if ((style & kNoDrag) != 0 || !controller || !controller->detectDrag ())
	{
		toggle ();
		return true;
	}
	dragPosition (where);
	return true;
}

void UScrollDisplay::dragPosition (const UPoint& where)
{
	// The loop below can run other code that releases the control, which must last until the edit
	// is closed.
	auto keep = sharePtr (this);
	UController* controller = UController::instance ();
	const bool wasRunning = running;
	// Stopped so that ticks do not move the position against the mouse.
	setRunning (false);
	const int64 start = getPosition ();
	// At least 1, because the position is taken modulo the cycle.
	const int64 cycle = std::max<int64> (secondDisplay ? secondDisplay->getFrame ().left : getCycle (), 1);
	// The wrapped position is never negative, so the first pass always sets it.
	int64 last = -1;
	positionValue->beginEdit ();
	do
	{
		UPoint mouse;
		if (!getMousePosition (mouse))
			break;
		// Dragging right moves back through the text. From position 50, pressed at 30 and moved to
		// 100, this gives -20; adding 1000 cycles of 210 and taking the remainder gives 190.
		int64 p = start + where.x - mouse.x;
		if (p < 0)
			p += 1000 * cycle;
		p %= cycle;
		if (p < 0)
			p += cycle; // a drag further than a thousand cycles left
		if (p != last)
		{
			positionValue->setValueAndNotify (int32 (p));
			last = p;
		}
		if (!controller || !controller->trackStep ())
			break;
	} while (getMouseButtons () != 0);
	// Each way out of the loop passes here, so every beginEdit gets its endEdit.
	positionValue->endEdit (true);
	if (wasRunning)
		setRunning (true);
}

void UScrollDisplay::clientSizeChanged (const URect& oldClient)
{
	UControl::clientSizeChanged (oldClient);
	// The client width enters both the cycle and the only-if-hidden test.
	layout ();
}

//------------------------------------------------------------------------
// Skin element "scrolldisplay"
//------------------------------------------------------------------------

namespace {

constexpr int32 kScrollDisplayOpaqueFontBrush = 28;

// A bitmap font it names makes bitmap displays (on the scheme's brush 28
// when the font's sheet is wholly opaque), else plain ones in the
// enclosing font; "modeval" names the mode value; a non-zero "distance"
// and a "step" and "rate" above 0 replace the defaults, and a running
// ticker starts again so the rate applies.
UView* makeScrollDisplayView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value,
                              const URect& rect)
{
	// The cast relies on this function being registered for the scroll display tag alone.
	auto* element = static_cast<FScrollDisplayNode*> (node);
	// Stays null when no name is given or no description is at hand, and plain displays are then
	// made.
	UBitmapFont* bitmapFont = nullptr;
	if (!element->bitmapFont.empty ())
		if (UIDescription* description = wizard.getDescription ())
			bitmapFont = description->getBitmapFont (element->bitmapFont.c_str ());
	IPtr<UScrollDisplayDef> definition =
	    bitmapFont ? adoptPtr<UScrollDisplayDef> (new UBitmapScrollDisplayDef (bitmapFont)) : adoptPtr (new UScrollDisplayDef);
	// findValue gives a reference of our own; the display takes its own.
	IPtr<UValue> modeValue;
	if (!element->modeValue.empty ())
		modeValue = adoptPtr (wizard.findValue (element->modeValue.c_str (), controller));
	String name (element->name.c_str ());
	name.toWideString ();
	// The display adds its own references to the definition and the mode value, so the local
	// pointers may let go on return.
	auto* display = new UScrollDisplay (rect, value, 0, definition.get (), modeValue.get (), name.text16 (),
	                                    element->style);
	if (bitmapFont)
	{
		if (!bitmapFont->hasTransparency ())
		{
			UScheme* scheme = UIWizard::currentScheme ();
			if (!scheme)
				scheme = UScheme::getDefault ();
			if (scheme)
				display->setBackground (scheme->getBrush (kScrollDisplayOpaqueFontBrush));
		}
	}
	else
	{
		UFont font;
		if (UIDescription::findEnclosingFont (node, font))
			display->setFont (font);
	}
	// A step or rate of 0 or less keeps the default: no skin makes a text
	// that runs backwards and never wraps, nor a timer that never waits.
	if (element->step > 0)
		display->setStep (element->step);
	if (element->distance != 0)
		display->setDistance (element->distance);
	if (element->rate > 0)
		display->setRate (element->rate);
	display->restart ();
	return display;
}

// The constant exists for its initialiser, which registers the constructor during static
// initialisation.
const bool scrollDisplayRegistered = registerSkinViewConstructor (kTagScrolldisplay, makeScrollDisplayView);

} // namespace
