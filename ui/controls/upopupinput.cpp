/*
 * Lets the user type a number into a small popup and returns it once accepted. runNumberInput
 * builds the popup, puts a NumberInput in front of the keyboard and runs the popup modally; each
 * digit key changes the shared integer value, which the popup displays. Return, Enter, Esc or the
 * timer end in close, which records the outcome and closes the popup, and this lets the modal run
 * return. The value's enabled flag doubles as the sign that there is a number to accept.
 */
#include "ui/controls/upopupinput.h"

#include "core/fmessage.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/base/utimer.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/upopupwindow.h"
#include "ui/controls/utextdisplay.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "values/uintvalue.h"
#include "ui/views/urowcolumn.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UPopupInput::NumberInput, &CmObject::metaClass, 0);

namespace {

constexpr int32 kPopupInputRowHeight = 31;
constexpr int32 kPopupInputFontSize = 20;
constexpr int32 kPopupInputFieldWidth = 65;

// The digit a key types: "0" to "9", the digit keys and the keypad's; -1
// for any other key.
int32 popupInputDigitOf (const UKeyCode& key)
{
	// The keypad keys are consecutive, so kVKeyNumpad0 + 5 gives 5.
	if (key.virtualKey >= kVKeyNumpad0 && key.virtualKey <= kVKeyNumpad0 + 9)
		return key.virtualKey - kVKeyNumpad0;
	if (key.virtualKey >= kVKeyCharacterBase + u'0' && key.virtualKey <= kVKeyCharacterBase + u'9')
		return key.virtualKey - (kVKeyCharacterBase + u'0');
	// The character counts only when no virtual key is given, so special keys are not taken for
	// digits.
	if (key.virtualKey == 0 && key.character >= u'0' && key.character <= u'9')
		return key.character - u'0';
	return -1;
}

// Makes the scheme the current one for a scope and puts the previous back.
class PopupInputSchemeScope
{
public:
	explicit PopupInputSchemeScope (UScheme* scheme) : previous (UScheme::getCurrent ()), active (scheme != nullptr)
	{
		if (!active)
			return;
		// Holds the previous scheme while another one is current, so that it still exists when the
		// destructor puts it back.
		if (previous)
			previous->addRef ();
		UScheme::setCurrent (scheme);
	}
	~PopupInputSchemeScope ()
	{
		if (!active)
			return;
		UScheme::setCurrent (previous);
		if (previous)
			previous->release ();
	}
	// A copy would restore and release the previous scheme a second time.
	PopupInputSchemeScope (const PopupInputSchemeScope&) = delete;
	PopupInputSchemeScope& operator= (const PopupInputSchemeScope&) = delete;

private:
	UScheme* previous;
	bool active;
};

} // namespace

//--- UPopupInput::NumberInput ---------------------------------------------------

UPopupInput::NumberInput::NumberInput (UIntValue* value, UPopupWindow* popup, int32 options, int32 idleTimeout,
                                       int32 digitTimeout)
: value (sharePtr (value)), popup (sharePtr (popup)), idleTimeout (idleTimeout), digitTimeout (digitTimeout), options (options)
{
	// Without a positive idleTimeout there is no timer at all, and digitTimeout then has no
	// effect.
	if (idleTimeout > 0)
		timer = new UTimer (this, 0, idleTimeout);
	if (UController* controller = UController::instance ())
		controller->addKeyboardHook (this);
	// Starting at 0 means nothing has been typed yet, so Return or the timer must not accept.
	if ((options & kZeroIsNoNumber) && value && value->getValue () == 0)
		value->setEnabled (false);
}

UPopupInput::NumberInput::~NumberInput ()
{
	if (UController* controller = UController::instance ())
		controller->removeKeyboardHook (this);
	if (timer)
		timer->stop ();
}

bool UPopupInput::NumberInput::onKeyDown (const UKeyCode& key)
{
	// Once closed, keys pass on to the other hooks even if this object still exists.
	if (closed || !value)
		return false;
	const int32 digit = popupInputDigitOf (key);
	if (digit >= 0)
	{
		appendDigit (digit);
		return true;
	}
	switch (key.virtualKey)
	{
		case kVKeyBackspace:
		case kVKeyDelete: removeDigit (); return true;
		case kVKeyReturn:
		// Under kZeroIsNoNumber a value of 0 is disabled, so Return closes the popup without
		// accepting.
		case kVKeyEnter: close (value->isEnabled ()); return true;
		case kVKeyEscape: close (false); return true;
		default: return false;
	}
}

void UPopupInput::NumberInput::appendDigit (int32 digit)
{
	// Accumulated in 64 bits and clamped to the range: ten digits of a
	// 32-bit value times ten would wrap round to a negative number.
	const int64 current = value->getValue ();
	// A current value of 0 is replaced, not multiplied: 0 then 5 gives 5, while 12 then 7 gives
	// 127.
	int64 next = current < 1 ? current + digit : current * 10 + digit;
	// In a range of 0 to 50, typing 7 twice makes 77, which is stored as 50.
	next = std::clamp<int64> (next, value->getMin (), value->getMax ());
	value->setValue (static_cast<int32> (next));
	if ((options & kZeroIsNoNumber) && value->getValue () > 0)
		value->setEnabled (true);
	restartTimer (digitTimeout);
}

void UPopupInput::NumberInput::removeDigit ()
{
	const int32 current = value->getValue ();
	// Integer division drops the last digit: 123 becomes 12, and 3 becomes 0.
	if (current > 0)
		value->setValue (current / 10);
	if ((options & kZeroIsNoNumber) && value->getValue () == 0)
		value->setEnabled (false);
	// Deleting goes back to the idle pause, since the user is probably about to type again.
	restartTimer (idleTimeout);
}

void UPopupInput::NumberInput::restartTimer (int32 interval)
{
	// An interval of 0 or less leaves a running timer at its present deadline.
	if (timer && interval > 0)
		timer->restart (interval);
}

void UPopupInput::NumberInput::close (bool accept)
{
	// Return and the timer can both arrive; the first one decides and later calls change nothing.
	if (closed)
		return;
	// The flag and the outcome are set before doClose, so a nested call returns at once and
	// runNumberInput reads the right answer after the modal run.
	closed = true;
	accepted = accept;
	if (timer)
		timer->cancel ();
	if (popup && popup->isOpen ())
		popup->doClose ();
}

int32 UPopupInput::NumberInput::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Timer"))
	{
		// A pause accepts only an enabled value, so under kZeroIsNoNumber running out of time with
		// nothing typed counts as a cancel.
		close (value && value->isEnabled ());
		return 1;
	}
	return 0;
}

//--- UPopupInput ----------------------------------------------------------------

bool UPopupInput::askNumber (int32& result, const char16* label, int32 options, int32 idleTimeout, int32 digitTimeout)
{
	auto value = adoptPtr (new UIntValue (0, 0x7FFFFFFF));
	if (!runNumberInput (value.get (), label, kPopupInputFieldWidth, options, idleTimeout, digitTimeout))
		return false;
	// Written only on acceptance, so the caller's default survives a cancel.
	result = value->getValue ();
	return true;
}

bool UPopupInput::runNumberInput (UIntValue* value, const char16* label, int32 width, int32 options, int32 idleTimeout,
                                  int32 digitTimeout)
{
	if (!value)
		return false;
	UPopupWindow* popup = createNumberPopup (value, label, width);
	auto keep = sharePtr (popup); // the popup's own reference goes with its close
	// Must exist before the popup runs, as its constructor hooks the keyboard; leaving the
	// function destroys it and removes the hook.
	auto input = adoptPtr (new NumberInput (value, popup, options, idleTimeout, digitTimeout));
	const bool ran = runPopupWindow (popup);
	return ran && input->isAccepted ();
}

UPopupWindow* UPopupInput::createNumberPopup (UValue* value, const char16* label, int32 width)
{
	// Stays in force until the function returns, so the views and the window are all built under
	// the dialog scheme.
	PopupInputSchemeScope dialogScheme (UScheme::getDialog ());
	UScheme* scheme = UScheme::getCurrent ();
	UFont font = scheme ? scheme->getFont (1) : UFont ();
	font.setSize (kPopupInputFontSize);
	if (scheme)
		font.setColor (scheme->getColor (13));
	UFont bold (font);
	bold.addStyle (UFont::kBold);

	auto* row = new URowColumn (URect (0, 0, 0, kPopupInputRowHeight), UViewLayouter::kHorizontal);
	row->setMargins (5, 0, 5, 0);
	int32 x = 5;
	if (label && *label)
	{
		// x runs along the row with gaps of 5. A text 40 wide gets a label of 44 from 5 to 49, and
		// the display starts at 54; with a width of 65 it ends at 119 and the row at 124.
		const int32 labelWidth = font.getStringWidth (label) + 4;
		auto* text = new ULabel (URect (x, 0, x + labelWidth, kPopupInputRowHeight), label, 0, 0);
		text->setFont (font);
		row->addView (text);
		x += labelWidth + 5;
	}
	auto* display = new UTextDisplay (URect (x, 0, x + width, kPopupInputRowHeight), 10, value, nullptr);
	display->setAlignment (1);
	display->setFont (bold);
	row->addView (display);
	x += width + 5;
	row->setFrame (URect (0, 0, x, kPopupInputRowHeight), false);

	Rect place (0, 0, x, kPopupInputRowHeight);
	// Without a desktop the popup stays at 0, 0.
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->centerRect (place);
	auto* popup = new UPopupWindow (URect (place), UWindow::kFrame);
	if (scheme)
		popup->setBackground (scheme->getBrush (12));
	popup->addView (row);
	return popup;
}
