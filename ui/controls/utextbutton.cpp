#include "ui/controls/utextbutton.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "ui/app/uonlinehelp.h"
#include "ui/desktop/uwindow.h"
#include "ui/app/uiservices.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_FCLASS (UTextButton, &UControl::metaClass, 1);
DEFINE_FCLASS (UHelpButton, &UTextButton::metaClass, 1);

namespace {

// Room around the title inside the frame.
constexpr int32 kTitlePaddingX = 12;
constexpr int32 kTitlePaddingY = 4;
// The scheme's colour "labelcolorinactive".
constexpr int32 kLabelInactiveColor = 21;
// The scheme's brush "datafieldback", a held button's face.
constexpr int32 kHeldFaceBrush = 12;

} // namespace

UTextButton::UTextButton (const URect& rect, UValue* value, const char16* title, uint32 style)
: UControl (rect, title, value, style)
{
	setWantsFocus (true);
	if (rect.isEmpty ())
		sizeToContent ();
}

void UTextButton::sizeToContent ()
{
	if (getName ().isEmpty ())
		return;
	UScheme* scheme = getScheme ();
	UFont font;
	if (scheme)
		font = scheme->getFont (1);
	URect bounds;
	UFont::getStringBounds (font, getName ().text16 (), bounds);
	int32 width = bounds.getWidth () + 2 * kTitlePaddingX;
	int32 height = bounds.getHeight () + 2 * kTitlePaddingY;
	if (scheme)
	{
		width = std::max (width, scheme->getSize (2));
		height = std::max (height, scheme->getSize (1));
	}
	URect r (frame);
	if (width != r.getWidth ())
	{
		uint32 mode = getSizeMode () & (kAttachLeft | kAttachRight);
		if (mode == kAttachRight)
			r.left = r.right - width;
		else if (mode == kAttachLeft)
			r.right = r.left + width;
		else
		{
			r.left = (r.left - width + r.right) / 2;
			r.right = r.left + width;
		}
	}
	r.bottom = r.top + height;
	if (r.equals (frame))
		return;
	if (parent)
		parent->setChildFrame (this, r, true);
	else
		setFrame (r, true);
}

bool UTextButton::onMouseDown (const UPoint& where)
{
	if (!isEnabled ())
		return false;
	// As the desktop's buttons: a press slid off the button before the
	// release does nothing (it pressed at once: a Cancel or Delete begun by
	// mistake could not be taken back).
	auto keep = sharePtr<UView> (this);
	if (trackPressUntilRelease ())
		press ();
	return true;
}

bool UTextButton::onKeyDown (const UKeyCode& key)
{
	if ((key.virtualKey == kVKeyReturn || key.virtualKey == kVKeyEnter) && isEnabled ())
	{
		press ();
		return true;
	}
	// Space presses the focused button as the desktop's buttons take it,
	// where Space is the button's (a dialog, a panel typed in; not the
	// transport's Start/Stop in the project window).
	if (key.virtualKey == kVKeySpace && (key.modifiers & ~kShiftModifier) == 0 && ownsSpaceKey (key))
	{
		if (isEnabled ())
			press ();
		return true;
	}
	return UControl::onKeyDown (key);
}

int32 UTextButton::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Wheel"))
		return 0;
	return UControl::handleMessage (message);
}

void UTextButton::draw (const URect& area)
{
	UDrawPort port (this);
	URect box (0, 0, getWidth (), getHeight ());
	UScheme* scheme = getScheme ();
	// A button that has nothing to act on shows it: its frame and title in
	// the scheme's inactive label colour (a button half covered by an alert
	// shows little more than its frame).
	const bool dimmed = scheme && !isEnabled ();
	UPen pen = dimmed ? UPen (scheme->getColor (kLabelInactiveColor)) : UPen (0);
	pen.width = defaultLook ? 2 : 1;
	if (isPressed () && scheme)
	{
		// Held down: the face filled as a data field is (the check boxes'
		// pressed box), the frame and title over it.
		port.setBrush (scheme->getBrush (kHeldFaceBrush));
		port.drawRect (box);
	}
	port.setPen (pen);
	port.frameRect (box);
	UFont font;
	if (scheme)
	{
		font = scheme->getFont (1);
		if (dimmed)
			font.setColor (scheme->getColor (kLabelInactiveColor));
	}
	port.setFont (font);
	port.drawString (getName ().text16 (), box, 0, 0);
	UView::draw (area);
}

void UTextButton::drawFocus (bool focused)
{
	if (!focused || !isEnabled () || getWidth () < 8 || getHeight () < 8)
		return;
	UDrawPort port (this);
	port.setPen (UScheme::focusPen (getScheme ()));
	URect ring (0, 0, getWidth (), getHeight ());
	ring.inset (3, 3);
	port.frameRect (ring);
}

void UTextButton::setDefault (bool state)
{
	if (state == defaultLook)
		return;
	defaultLook = state;
	invalidate ();
}

bool UTextButton::getKeyCode (UKeyCode& key) const
{
	key = shortcut;
	return !shortcut.isEmpty ();
}

bool UTextButton::setKeyCode (const UKeyCode& key)
{
	shortcut = key;
	return true;
}

//------------------------------------------------------------------------

UHelpButton::UHelpButton (const URect& rect, const char8* topic) : UHelpButton (rect, u"?", topic) {}

UHelpButton::UHelpButton (const URect& rect, const char16* title, const char8* topic)
: UTextButton (rect, nullptr, title ? title : getTranslatedLiteral ("Help"), 0), topic (topic ? topic : "")
{
	takeClicksThroughTarget ();
}

UHelpButton::UHelpButton (const UHelpButton& other) : UTextButton (other), topic (other.topic)
{
	takeClicksThroughTarget ();
}

void UHelpButton::takeClicksThroughTarget ()
{
	if (UValue* own = getValue ())
	{
		setTarget (this, 0);
		own->removeDependent (this);
	}
}

void UHelpButton::setTopic (const char8* text)
{
	topic.assign (text ? text : "");
	if (UWindow* window = getWindow ())
		window->setHelpIdentifier (topic.text8 ());
}

void UHelpButton::updateFrom (CmObject* sender, int32 message)
{
	UValue* own = getValue ();
	if (!own || sender != own || message != 1)
	{
		UTextButton::updateFrom (sender, message);
		return;
	}
	invalidate ();
	UOnlineHelp* help = UOnlineHelp::getInstance ();
	if (!help || own->getValue () == 0)
		return;
	if (!topic.isEmpty ())
		help->showHelp (topic.text8 ());
	else if (UWindow* window = getWindow (); window && !window->getHelpIdentifier ().isEmpty ())
		help->showHelp (window->getHelpIdentifier ().text8 ());
}

bool UHelpButton::attached (UView* newParent)
{
	if (UWindow* window = newParent ? newParent->getWindow () : nullptr; window && !topic.isEmpty ())
		window->setHelpIdentifier (topic.text8 ());
	return UTextButton::attached (newParent);
}

//--- Skin element "button" ----------------------------------------------------------------

namespace {

// "button": a text button on the value of the node's name, titled with the
// node's "title" (translated), else its name; "default" in its style makes
// it the dialog's default button. Without a size it fits its title.
UView* makeTextButton (UIWizard& wizard, FViewNode* node, IController*, UValue* value, const URect& rect)
{
	String title;
	if (!node->title.empty ())
		title.assign (UIWizard::translateSkinText (wizard.substituteVariables (node->title.c_str ())));
	else
		title.assignUtf8 (node->name.c_str ());
	auto* button = new UTextButton (rect, value, title.text16 (), 0);
	if (static_cast<FButtonNode*> (node)->isDefault)
		button->setDefault (true);
	return button;
}

const bool textButtonRegistered = registerSkinViewConstructor (kTagButton, makeTextButton);

} // namespace
