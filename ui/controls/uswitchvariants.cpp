#include "ui/controls/uswitchvariants.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "components/applicationservices.h"
#include "core/iptr.h"
#include "ui/app/uonlinehelp.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapfont.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (UTransparentButton, &USwitchBase::metaClass, 1);
// The switches below have two FUnknown bases: the factory hands out the
// FObject face.
MetaClass UTextSwitch::metaClass (
    "UTextSwitch", [] () -> FUnknown* { return static_cast<FObject*> (new UTextSwitch); }, nullptr, &USwitch::metaClass, 1);
MetaClass UHelpSwitch::metaClass (
    "UHelpSwitch", [] () -> FUnknown* { return static_cast<FObject*> (new UHelpSwitch); }, nullptr, &UTextSwitch::metaClass, 1);
MetaClass UIconSwitch::metaClass (
    "UIconSwitch", [] () -> FUnknown* { return static_cast<FObject*> (new UIconSwitch); }, nullptr, &USwitch::metaClass, 1);
MetaClass UBlinkSwitch::metaClass (
    "UBlinkSwitch", [] () -> FUnknown* { return static_cast<FObject*> (new UBlinkSwitch); }, nullptr, &USwitch::metaClass, 1);
MetaClass UStateTextSwitch::metaClass (
    "UStateTextSwitch", [] () -> FUnknown* { return static_cast<FObject*> (new UStateTextSwitch); }, nullptr, &USwitch::metaClass, 1);
MetaClass UCustomSwitch::metaClass (
    "UCustomSwitch", [] () -> FUnknown* { return static_cast<FObject*> (new UCustomSwitch); }, nullptr, &USwitch::metaClass, 1);
MetaClass UBitmapTextSwitch::metaClass (
    "UBitmapTextSwitch", [] () -> FUnknown* { return static_cast<FObject*> (new UBitmapTextSwitch); }, nullptr,
    &UTextSwitch::metaClass, 1);

namespace {

constexpr int32 kVariantTitleFont = 1;
constexpr int32 kVariantButtonFont = 2;
constexpr int32 kVariantStateFont = 8;
constexpr int32 kVariantLabelColor = 20;
constexpr int32 kVariantLabelInactiveColor = 21;
constexpr int32 kVariantButtonBrush = 0;
constexpr uint32 kVariantRolloverFallback = 0xFFC8C8C8u;
constexpr int32 kVariantElementButton = 4;
constexpr int32 kVariantElementButtonPressed = 5;
constexpr int32 kVariantElementToggleOn = 6;

UScheme* variantScheme (const UView& view)
{
	UScheme* scheme = view.getScheme ();
	return scheme ? scheme : UScheme::getDefault ();
}

UColor variantRolloverColor (UScheme* viewScheme, bool textSwitch)
{
	UColor color (kVariantRolloverFallback);
	if (textSwitch && viewScheme)
		color = viewScheme->getColor (0);
	if (UScheme* current = UDelegatingScheme::current ())
		current->getNamedColor ("rolloverButton", color);
	return color;
}

/** The skin's "switchOn" colour, which fills an on/off switch while it is
 * on (the default-button bevel alone reads as off in a dark scheme); false
 * where the skin names none. */
bool variantOnColor (UScheme* viewScheme, UColor& color)
{
	if (UScheme* current = UDelegatingScheme::current (); current && current->getNamedColor ("switchOn", color))
		return true;
	return viewScheme && viewScheme->getNamedColor ("switchOn", color);
}

/** The colour with its luminance inverted (hue and saturation kept). */
UColor variantInvertLuminance (const UColor& c)
{
	const double luminance = c.getBrightness ();
	const double shift = (1.0 - 2.0 * luminance) * 65535.0;
	auto channel = [shift] (uint16 v) { return uint16 (std::clamp (double (v) + shift, 0.0, 65535.0)); };
	return UColor (channel (c.red), channel (c.green), channel (c.blue), c.alpha);
}

/** Above the minimum, or with "invert" at or below it. */
bool variantIsOn (UValue* value, uint32 style)
{
	const bool above = value->getValue () > value->getMin ();
	return (style & USwitchBase::kInvert) != 0 ? !above : above;
}

} // namespace

//------------------------------------------------------------------------
// UTransparentButton
//------------------------------------------------------------------------

UTransparentButton::UTransparentButton (const URect& size, UValue* value, UBitmap* icon, uint32 style,
                                        const char16* title)
: USwitchBase (size, value, icon, style)
{
	if (title)
		setName (title);
}

UTransparentButton::UTransparentButton (const URect& size, const char16* title, uint32 style)
: UTransparentButton (size, nullptr, nullptr, style, title)
{
}

UTransparentButton::UTransparentButton (const URect& size, UBitmap* icon, uint32 style)
: UTransparentButton (size, nullptr, icon, style, nullptr)
{
}

bool UTransparentButton::canProvideValue () const
{
	if (bitmap || !getName ().isEmpty () || (style & kNoDraw) != 0)
		return true;
	return (style & kDragTransparent) == 0;
}

void UTransparentButton::draw (const URect& area)
{
	const bool rollover = (style & kRollover) != 0;
	const bool noDraw = (style & kNoDraw) != 0;
	if (noDraw && !rollover)
		return;
	const int32 phase = getPhase ();
	const bool on = variantIsOn (value, style);
	const bool down = phase == 1 || on;
	const bool lit = phase != 0 || (down && getMode () != kMultiple);
	if (noDraw && phase == 0 && !on)
		return;
	UScheme* scheme = variantScheme (*this);
	UDrawPort port (this);
	const URect client (0, 0, getWidth (), getHeight ());
	const bool hasTitle = !getName ().isEmpty ();
	if ((!noDraw || hasTitle) && (!rollover || lit))
	{
		if (!rollover && scheme)
			port.setBrush (scheme->getBrush (kVariantButtonBrush));
		else
			port.setBrush (UBrush (variantRolloverColor (scheme, false)));
		port.drawRect (client);
	}
	if ((!rollover || lit || down) && scheme)
		scheme->drawButtonEdge (port, URect (0, 0, getWidth () - 1, getHeight () - 1), down);
	int32 titleStart = 0;
	if (bitmap)
	{
		const int32 w = bitmap->getWidth (), h = bitmap->getHeight ();
		UPoint at = hasTitle ? UPoint (3, (getHeight () - h) / 2) : UPoint ((getWidth () - w) / 2, (getHeight () - h) / 2);
		if (hasTitle)
			titleStart = w + 6;
		if (down && (!rollover || noDraw))
		{
			at.x++;
			at.y++;
		}
		UBitmap* icon = bitmap;
		if (!value->isEnabled ())
		{
			if (!dimmed)
				keepDimmed (IPtr<UBitmap>::adopt (bitmap->desaturated (0.5f, 0.5f)).get ());
			if (dimmed)
				icon = dimmed;
		}
		port.drawBitmap (icon, at, 0);
	}
	if (hasTitle)
	{
		UFont font = scheme ? scheme->getFont (kVariantButtonFont) : UFont ();
		font.setDrawMode (0);
		if (scheme)
			font.setColor (scheme->getColor (value->isEnabled () ? kVariantLabelColor : kVariantLabelInactiveColor));
		port.setFont (font);
		port.drawString (getName ().text16 (), URect (titleStart, 0, getWidth () - titleStart, getHeight ()),
		                 bitmap ? kTextLeft : 0, 0);
	}
	if (UWindow* window = getWindow (); window && window->isViewFocused (this))
		USwitchBase::drawFocus (true);
}

//------------------------------------------------------------------------
// UTextSwitch
//------------------------------------------------------------------------

UTextSwitch::UTextSwitch () = default;

UTextSwitch::UTextSwitch (const URect& size, UBitmap* bitmap, const char16* title, uint32 style, UValue* value)
: USwitch (size, value, bitmap, style)
{
	titleValue = new UStringValue (title);
	initTitle (title);
}

UTextSwitch::UTextSwitch (const URect& size, UBitmap* bitmap, const char16* title, uint32 style)
: UTextSwitch (size, bitmap, title, style, nullptr)
{
}

UTextSwitch::UTextSwitch (const URect& size, UBitmap* bitmap, uint32 style, UValue* value, UStringValue* given)
: USwitch (size, value, bitmap, style)
{
	titleValue = given ? given : new UStringValue;
	if (given)
		given->addRef ();
	initTitle (titleValue->getText ().text16 ());
}

UTextSwitch::UTextSwitch (const UTextSwitch& other)
: USwitch (other),
  titleFont (other.titleFont),
  titleOffset (other.titleOffset),
  titleValue (other.titleValue),
  alignment (other.alignment),
  indicatorless (other.indicatorless)
{
	if (titleValue)
		titleValue->addRef ();
}

UTextSwitch::~UTextSwitch ()
{
	if (editControl)
	{
		editControl->removeDependent (this);
		if (removeView (editControl))
			editControl->release ();
		editControl = nullptr;
	}
	FMessenger::instance ()->removeMessages (static_cast<FObject*> (this));
	if (titleValue)
		titleValue->release ();
}

void UTextSwitch::initTitle (const char16* title)
{
	if (UScheme* scheme = variantScheme (*this))
		titleFont = scheme->getFont (kVariantTitleFont);
	setTitle (title ? title : u"");
}

void UTextSwitch::setTitle (const char16* text)
{
	if ((style & kAutoWidth) != 0)
		style |= kRespectWidth;
	const ConstString next (text ? text : u"");
	if (getName ().compare (next) == 0)
		return;
	setName (text ? text : u"");
	if ((style & kAutoWidth) != 0)
		sizeToContent ();
	invalidate ();
}

int32 UTextSwitch::getTitleWidth ()
{
	const int32 width = titleFont.getStringWidth (getName ().text16 ());
	if (width > 0 || getName ().isEmpty ())
		return width;
	return getName ().length () * titleFont.getSize ();
}

void UTextSwitch::sizeToContent ()
{
	if ((bitmap && (style & kAutoWidth) == 0) || getName ().isEmpty ())
		return;
	int32 wanted = getTitleWidth () + (alignment == 0 ? 25 : 10);
	if (titleOffset.x > 0)
		wanted += 2 * titleOffset.x;
	const int32 width = frame.getWidth ();
	const bool resize = ((style & kAutoWidth) != 0 && (style & kRespectWidth) == 0) ? width != wanted : width < wanted;
	// "autowidth" always gains "respectwidth" with a title; it then sizes
	// exactly to the title as well.
	const bool exact = (style & kAutoWidth) != 0;
	if (!resize && !(exact && width != wanted))
		return;
	URect next (frame);
	const uint32 mode = getSizeMode () & (kAttachLeft | kAttachRight);
	if (mode == kAttachRight)
		next.left = next.right - wanted;
	else if (mode == (kAttachLeft | kAttachRight))
	{
		const int32 centre = (frame.left + frame.right) / 2;
		next.left = centre - wanted / 2;
		next.right = next.left + wanted;
	}
	else
		next.right = next.left + wanted;
	if (UView* p = getParent ())
		p->setChildFrame (this, next, true);
	else
		setFrame (next, true);
	if ((style & (kRespectWidth | kRespectHeight)) != 0)
		applySizeRule ();
}

void UTextSwitch::drawTitle (UDrawPort& port, const URect& rect, const UColor& color)
{
	UFont font (titleFont);
	font.setColor (color);
	font.setDrawMode (0);
	if (titleOffset.x != 0)
		alignment |= kAlignLeft;
	if (titleOffset.y != 0)
		alignment |= kAlignTop;
	String title (getName ());
	if ((style & kAllCaps) != 0)
		title.toUpper ();
	port.setFont (font);
	port.drawString (title.text16 (), rect, alignment, 0);
}

bool UTextSwitch::isOn () const
{
	return variantIsOn (value, style);
}

bool UTextSwitch::isLookOn () const
{
	const bool pressed = hasFlag (kPressed);
	const uint32 mode = getMode ();
	if (mode == kOnOff || mode == kOn)
		return pressed != isOn ();
	return pressed || isOn ();
}

void UTextSwitch::draw (const URect& area)
{
	if (!value->isEnabled () && (style & kHideInactive) != 0)
		return;
	UScheme* scheme = variantScheme (*this);
	UDrawPort port (this);
	const URect client (0, 0, getWidth (), getHeight ());
	const bool look = isLookOn ();
	const UColor black (0xFF000000u);
	UColor color (black);
	if (!value->isEnabled ())
		color = scheme ? scheme->getColor (kVariantLabelInactiveColor) : black;
	else if ((style & kAutoTextColor) == 0 || !(isOn () || mouseOver))
	{
		if (!(titleFont.getColor () == black))
			color = titleFont.getColor ();
	}
	else
		color = variantInvertLuminance (titleFont.getColor ());
	const bool rollover = (style & kRollover) != 0;
	if (!bitmap && indicatorless)
	{
		// Only a flat highlight while pressed or hovered, in the rollover
		// colour; the title keeps its place in every state.
		if (value->isEnabled () && (look || mouseOver) && (style & kNoDraw) == 0)
		{
			port.setBrush (UBrush (variantRolloverColor (scheme, true)));
			port.drawRect (client);
		}
	}
	else if (!bitmap)
	{
		if (!rollover && (style & kNoDraw) == 0)
		{
			const uint32 mode = getMode ();
			int32 element = look ? kVariantElementButtonPressed : kVariantElementButton;
			if (mode == kOnOff)
				element = look ? kVariantElementToggleOn : kVariantElementButton;
			else if (mode == kOff)
				element = kVariantElementButton;
			if (scheme)
				scheme->drawElement (port, client, element, nullptr);
			UColor lit;
			if (element == kVariantElementToggleOn && variantOnColor (scheme, lit))
			{
				URect inner (client);
				inner.inset (2);
				port.setBrush (UBrush (lit));
				port.drawRect (inner);
			}
			if (UWindow* window = getWindow (); window && window->isViewFocused (this))
				USwitchBase::drawFocus (true);
		}
		else if (rollover && value->isEnabled ())
		{
			if (!look && !mouseOver)
			{
				if (scheme)
					color = scheme->getColor (kVariantLabelColor);
			}
			else
			{
				port.setBrush (UBrush (variantRolloverColor (scheme, true)));
				port.drawRect (client);
				if (scheme)
					scheme->drawButtonEdge (port, URect (0, 0, getWidth () - 1, getHeight () - 1), look);
			}
			if (!(titleFont.getColor () == black))
				color = titleFont.getColor ();
		}
	}
	else if (blend && blend->result)
	{
		composeBlend ();
		port.drawBitmap (blend->result, UPoint (0, 0), 0);
	}
	else
		drawStateBitmap (port, 0);
	URect title (titleOffset.x, titleOffset.y, getWidth () + titleOffset.x, getHeight () + titleOffset.y);
	if (rollover && !indicatorless)
		title.left += 3;
	if ((getMode () == kPush || getMode () == kButton) && look && !indicatorless)
	{
		title.left++;
		title.right++;
		title.top++;
		title.bottom++;
	}
	drawTitle (port, title, color);
	UView::draw (area); // a running in-place edit
}

bool UTextSwitch::onMouseDown (const UPoint& where)
{
	if (!value->isEnabled ())
		return true;
	if (editControl)
		return UView::onMouseDown (where);
	UController* c = UController::instance ();
	if ((style & kClickThrough) != 0 && c && c->isDoubleClick ())
	{
		auto* edit = new UTextEdit (URect (0, 0, getWidth (), getHeight ()), 0x20, titleValue, nullptr, -1);
		edit->setFont (titleFont);
		edit->setBackgroundColor (UBrush (UColor (0xFFFFFFFFu)));
		edit->setAlignment (1);
		editControl = edit;
		edit->addDependent (this);
		addView (edit);
		edit->takeFocus ();
		return true;
	}
	return USwitch::onMouseDown (where);
}

void UTextSwitch::endTitleEdit ()
{
	if (!editControl)
		return;
	UTextEdit* edit = editControl;
	editControl = nullptr;
	edit->removeDependent (this);
	if (removeView (edit))
		edit->release ();
	setTitle (titleValue ? titleValue->getText ().text16 () : u"");
}

void UTextSwitch::updateFrom (CmObject* sender, int32 message)
{
	if (editControl && sender == static_cast<CmObject*> (editControl))
	{
		if (message != kDestroyed)
			FMessenger::instance ()->post (static_cast<FObject*> (this), new FMessage (kRemoveEditControl), true);
		return;
	}
	USwitch::updateFrom (sender, message);
}

int32 UTextSwitch::handleMessage (FMessage* message)
{
	if (message && message->hasId (kRemoveEditControl))
	{
		endTitleEdit ();
		return 1;
	}
	return USwitch::handleMessage (message);
}

//------------------------------------------------------------------------
// UHelpSwitch
//------------------------------------------------------------------------
UHelpSwitch::UHelpSwitch (const URect& size, const char16* title, const char8* topic, UBitmap* bitmap)
: UTextSwitch (size, bitmap, title ? title : getTranslatedLiteral ("Help"), 4, nullptr), topic (topic ? topic : "")
{
	takeClicksThroughTarget ();
}

UHelpSwitch::UHelpSwitch (const UHelpSwitch& other) : UTextSwitch (other), topic (other.topic)
{
	takeClicksThroughTarget ();
}

void UHelpSwitch::takeClicksThroughTarget ()
{
	if (UValue* own = getValue ())
	{
		setTarget (this, 0);
		own->removeDependent (this);
	}
}

void UHelpSwitch::setTopic (const char8* text)
{
	topic.assign (text ? text : "");
	if (UWindow* window = getWindow ())
		window->setHelpIdentifier (topic.text8 ());
}

void UHelpSwitch::updateFrom (CmObject* sender, int32 message)
{
	UValue* own = getValue ();
	if (!own || sender != own || message != 1)
	{
		UTextSwitch::updateFrom (sender, message);
		return;
	}
	invalidate ();
	if (UOnlineHelp* help = UOnlineHelp::getInstance (); help && own->getValue () != 0)
		help->showHelp (topic.text8 ()); // its own topic, also an empty one
}

bool UHelpSwitch::attached (UView* newParent)
{
	if (UWindow* window = newParent ? newParent->getWindow () : nullptr)
		window->setHelpIdentifier (topic.text8 ());
	return UTextSwitch::attached (newParent);
}

//------------------------------------------------------------------------
// UBitmapTextSwitch
//------------------------------------------------------------------------

UBitmapTextSwitch::UBitmapTextSwitch (const URect& size, UBitmap* bitmap, const char16* title, uint32 style,
                                      UValue* value)
: UTextSwitch (size, bitmap, title, style, value)
{
}

UBitmapTextSwitch::UBitmapTextSwitch (const URect& size, UBitmap* bitmap, const char16* title, uint32 style)
: UTextSwitch (size, bitmap, title, style, nullptr)
{
}

UBitmapTextSwitch::UBitmapTextSwitch (const URect& size, UBitmap* bitmap, uint32 style, UValue* value,
                                      UStringValue* titleValue)
: UTextSwitch (size, bitmap, style, value, titleValue)
{
}

UBitmapFont* UBitmapTextSwitch::currentFont () const
{
	if (!value->isEnabled ())
		return getFont (BitmapFontSet::kDisabled);
	if (value->getValue () > value->getMin ())
		return getFont (BitmapFontSet::kPressed);
	if ((style & USwitchBase::kRollover) != 0 && mouseOver)
		return getFont (BitmapFontSet::kRollover);
	return getFont (BitmapFontSet::kNormal);
}

int32 UBitmapTextSwitch::getTitleWidth ()
{
	UBitmapFont* normal = getFont (BitmapFontSet::kNormal);
	return normal ? normal->getStringWidth (getName ().text16 ()) + textOffset : 0;
}

void UBitmapTextSwitch::drawTitle (UDrawPort& port, const URect& rect, const UColor& color)
{
	UBitmapFont* font = currentFont ();
	if (!font)
		return;
	String title (getName ());
	if ((style & kAllCaps) != 0)
		title.toUpper ();
	URect at (rect);
	at.left += textOffset;
	font->drawString (title.text16 (), &port, at, alignment, 0, 0);
}

//------------------------------------------------------------------------
// UIconSwitch
//------------------------------------------------------------------------

UIconSwitch::UIconSwitch (const URect& size, UBitmap* bitmap, UBitmap* icon, UBitmap* icon2, uint32 style,
                          UValue* value)
: USwitch (size, value, bitmap, style)
{
	replaceIcon (0, icon);
	replaceIcon (1, icon2);
}

UIconSwitch::UIconSwitch (const URect& size, UBitmap* bitmap, UBitmap* icon, uint32 style)
: UIconSwitch (size, bitmap, icon, nullptr, style, nullptr)
{
}

UIconSwitch::UIconSwitch (const UIconSwitch& other) : USwitch (other), iconOffset (other.iconOffset)
{
	replaceIcon (0, other.icons[0]);
	replaceIcon (1, other.icons[1]);
}

UIconSwitch::~UIconSwitch ()
{
	dropDimmed ();
	replaceIcon (0, nullptr);
	replaceIcon (1, nullptr);
}

void UIconSwitch::dropDimmed ()
{
	for (UBitmap*& d : dimmedIcons)
		if (d)
		{
			d->release ();
			d = nullptr;
		}
}

void UIconSwitch::replaceIcon (int32 index, UBitmap* icon)
{
	if (icon)
		icon->addRef ();
	if (icons[index])
		icons[index]->release ();
	icons[index] = icon;
}

void UIconSwitch::setIcon (UBitmap* icon)
{
	dropDimmed ();
	replaceIcon (0, icon);
	if (isAttached () && isVisible ())
		invalidate ();
}

void UIconSwitch::setIcon2 (UBitmap* icon)
{
	dropDimmed ();
	replaceIcon (1, icon);
	if (isAttached () && isVisible ())
		invalidate ();
}

void UIconSwitch::draw (const URect& area)
{
	UDrawPort port (this);
	drawStateBitmap (port, 0);
	const int32 index = icons[1] && value->getValue () != 0 ? 1 : 0;
	UBitmap* icon = icons[index];
	if (!icon)
		return;
	if (!value->isEnabled ())
	{
		if (!dimmedIcons[index])
			dimmedIcons[index] = icon->desaturated (0.5f, 0.5f);
		if (dimmedIcons[index])
			icon = dimmedIcons[index];
	}
	const UPoint at ((getWidth () - icon->getWidth ()) / 2 + iconOffset.x,
	                 (getHeight () - icon->getHeight ()) / 2 + iconOffset.y);
	port.drawBitmap (icon, at, 0);
}

//------------------------------------------------------------------------
// UBlinkSwitch
//------------------------------------------------------------------------

UBlinkSwitch::UBlinkSwitch (const URect& size, UBitmap* bitmap, UValue* value, UValue* blink, UValue* rate,
                            int32 bpm)
: USwitch (size, value, bitmap, kOnOff | kImmediate), blinkValue (blink), rateValue (rate)
{
	period = bpm > 0 ? 60000 / bpm : 500;
	if (blinkValue)
		blinkValue->addDependent (this);
	if (rateValue)
		rateValue->addDependent (this);
	if (rateValue)
		updateFrom (rateValue, 1);
	if (blinkValue)
		updateFrom (blinkValue, 1);
}

UBlinkSwitch::UBlinkSwitch (const UBlinkSwitch& other)
: USwitch (other), blinkValue (other.blinkValue), rateValue (other.rateValue), period (other.period)
{
	if (blinkValue)
		blinkValue->addDependent (this);
	if (rateValue)
		rateValue->addDependent (this);
}

UBlinkSwitch::~UBlinkSwitch ()
{
	setRegistered (false);
	forgetBlinkValue ();
	if (rateValue)
		rateValue->removeDependent (this);
}

void UBlinkSwitch::setRegistered (bool on)
{
	if (on == registered)
		return;
	registered = on;
	if (UController* c = UController::instance ())
	{
		if (on)
			c->addIdleClient (this);
		else
			c->removeIdleClient (this);
	}
}

void UBlinkSwitch::forgetBlinkValue ()
{
	if (blinkValue)
		blinkValue->removeDependent (this);
	blinkValue = nullptr;
}

void UBlinkSwitch::updateFrom (CmObject* sender, int32 message)
{
	// A value going away keeps its dependents unless they leave: without
	// leaving, the next object built at its address would call us.
	if (sender && sender == static_cast<CmObject*> (blinkValue) && message == kDestroyed)
	{
		setRegistered (false);
		forgetBlinkValue ();
		return;
	}
	if (sender && sender == static_cast<CmObject*> (rateValue))
	{
		if (message == kDestroyed)
		{
			rateValue->removeDependent (this);
			rateValue = nullptr;
			return;
		}
		if (message == 1 && rateValue->getValue () > 0)
			period = 60000 / rateValue->getValue ();
	}
	if (blinkValue && message == 1)
	{
		const bool due = value->getValue () != value->getMin () && blinkValue->getValue () == blinkValue->getMin ();
		if (due && !registered)
			setRegistered (true);
		else if (!due && registered)
		{
			setRegistered (false);
			setFlag (kPressed, false);
			invalidate ();
		}
	}
	if (sender == value)
		USwitch::updateFrom (sender, message);
}

int32 UBlinkSwitch::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Idle"))
	{
		const uint32 now = UController::getTickCount ();
		const bool pressed = period > 0 && int32 (now % uint32 (period)) > period / 2;
		if (pressed != hasFlag (kPressed))
		{
			setFlag (kPressed, pressed);
			invalidate ();
		}
		return 1;
	}
	return USwitch::handleMessage (message);
}

//------------------------------------------------------------------------
// UStateTextSwitch
//------------------------------------------------------------------------

UStateTextSwitch::UStateTextSwitch (const URect& size, UBitmap* bitmap, const char16* off, const char16* on,
                                    UValue* value, uint32 style)
: USwitch (size, value, bitmap, style)
{
	initTexts (off, on);
}

UStateTextSwitch::UStateTextSwitch (const URect& size, UBitmap* bitmap, const char16* off, const char16* on,
                                    uint32 style)
: UStateTextSwitch (size, bitmap, off, on, nullptr, style)
{
}

void UStateTextSwitch::initTexts (const char16* off, const char16* on)
{
	offText.assign (off ? off : u"");
	onText.assign (on ? on : u"");
	if (UScheme* scheme = variantScheme (*this))
		onFont = scheme->getFont (kVariantStateFont);
	onFont.setColor (UColor (0xFF000000u));
	onFont.setDrawMode (0);
	offFont = onFont;
	textRect = URect (0, 0, frame.getWidth (), frame.getHeight ());
}

const String* UStateTextSwitch::getShownText () const
{
	if (!value->isEnabled ())
		return nullptr;
	switch (style)
	{
	case kPush:
	case kButton:
		return getPhase () != 0 ? &onText : &offText;
	case kOnOff:
	case kOn:
	{
		const int32 frameIndex = getFrameIndex ();
		return frameIndex == 1 || frameIndex == 2 ? &onText : &offText;
	}
	default:
		return nullptr; // any other bit: no text
	}
}

void UStateTextSwitch::draw (const URect& area)
{
	USwitch::draw (area);
	const String* text = getShownText ();
	if (!text)
		return;
	UDrawPort port (this);
	port.setFont (text == &onText ? onFont : offFont);
	port.drawString (text->text16 (), textRect, 0, 0);
}

//------------------------------------------------------------------------
// UCustomSwitch
//------------------------------------------------------------------------

UCustomSwitch::UCustomSwitch (const URect& size, UValue* value, DrawFunction draw, uint32 style, UBitmap* bitmap)
: USwitch (size, value, bitmap, style), drawFunction (draw)
{
}

UCustomSwitch::UCustomSwitch (const URect& size, DrawFunction draw, uint32 style, UBitmap* bitmap)
: UCustomSwitch (size, nullptr, draw, style, bitmap)
{
}

void UCustomSwitch::draw (const URect& area)
{
	if (bitmap)
		USwitch::draw (area);
	if (!drawFunction)
		return;
	UDrawPort port (this);
	drawFunction (port, URect (0, 0, getWidth (), getHeight ()), getPhase () == 1, value);
}
