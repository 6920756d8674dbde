#include "ui/menus/ucustommenubar.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "values/uvalue.h"

#include <string>

namespace {

constexpr const char8* kPopupMessage = "popup";

/** Access keys for the items of the menu and its submenus, as a platform
 * bar gives them when it takes its menus: the letters stay the same
 * whichever menu was shown before. */
void assignAllAccessKeys (UMenu* menu)
{
	if (!menu)
		return;
	menu->assignAccessKeys ();
	for (int32 i = 0; i < menu->countItems (); ++i)
		assignAllAccessKeys (FCast<UMenu> (menu->getItem (i)));
}

/** Access keys match whatever the case of the letter typed. */
char16 foldAccessKey (char16 c)
{
	return c >= u'a' && c <= u'z' ? char16 (c - u'a' + u'A') : c;
}

/** Whether a shown, enabled item of the menu (not its submenus') has the
 * access key: the letter the popup underlines for it (a greyed item shows
 * none and chooses nothing, so its letter stays the bar's). */
bool hasItemWithAccessKey (const UMenu* menu, char16 key)
{
	for (int32 i = 0; menu && key != 0 && i < menu->countItems (); ++i)
		if (const UMenuItem* item = menu->getItem (i); item && !item->isHidden () && item->isEnabled () &&
		                                               !item->isSeparator () && item->getAccessKey () != 0 &&
		                                               foldAccessKey (item->getAccessKey ()) == foldAccessKey (key))
			return true;
	return false;
}

constexpr const char8* kSelectFirst = "SelectFirst";
constexpr const char8* kByKeyboard = "ByKeyboard";

/** Posts "popup" to the button; it runs once the current popup returned.
 * With selectFirst the menu opens on its first item; byKeyboard: a key
 * asked for it, so it shows its access keys at once. */
void postPopup (UMenuBarButton* button, bool selectFirst, bool byKeyboard)
{
	FMessenger* messenger = FMessenger::instance ();
	if (!messenger)
		return;
	auto* message = new FMessage (kPopupMessage);
	if (selectFirst)
		message->setInt (kSelectFirst, 1);
	if (byKeyboard)
		message->setInt (kByKeyboard, 1);
	messenger->post (static_cast<FObject*> (button), message);
}

} // namespace

//------------------------------------------------------------------------
// UCustomMenuBar
//------------------------------------------------------------------------
DEFINE_FCLASS (UCustomMenuBar, &UView::metaClass, 1);

UCustomMenuBar::UCustomMenuBar (const URect& frame, UMenuBar* bar, UBitmap* buttonBitmap, bool useSkinBitmaps,
                                int32 spacing, bool suppressPlatformBar)
    : UView (frame), buttonBitmap (buttonBitmap), spacing (spacing)
{
	if (buttonBitmap)
		buttonBitmap->addRef ();
	if (useSkinBitmaps)
		barFlags |= kUseSkinBitmaps;
	if (suppressPlatformBar)
		barFlags |= kNoPlatformMenuBar;
	if (!bar)
		if (UController* controller = UController::instance ())
			bar = controller->getMenuBar ();
	setMenuBar (bar);
}

UCustomMenuBar::UCustomMenuBar (const UCustomMenuBar& other)
    : UView (other),
      ILanguageDependent (other),
      buttonBitmap (other.buttonBitmap),
      buttonFont (other.buttonFont),
      barFlags (other.barFlags),
      spacing (other.spacing)
{
	if (buttonBitmap)
		buttonBitmap->addRef ();
	if (other.openMenu)
	{
		openMenu = other.openMenu;
		openMenu->addRef ();
	}
	// The copy builds buttons of its own over the same bar.
	setMenuBar (other.menuBar);
}

UCustomMenuBar::~UCustomMenuBar ()
{
	hookKeys (false);
	if (listening)
		listenToDesktop (false);
	removeAllViews ();
	if (openMenu)
		openMenu->release ();
	if (menuBar)
		menuBar->release ();
	if (buttonBitmap)
		buttonBitmap->release ();
}

void UCustomMenuBar::setMenuBar (UMenuBar* bar)
{
	if (bar == menuBar)
		return;
	if (bar)
		bar->addRef ();
	if (menuBar)
		menuBar->release ();
	menuBar = bar;
	removeAllViews ();
	if (!bar)
		return;

	bar->setNoPlatformBar ((barFlags & kNoPlatformMenuBar) != 0);
	UMenu::assignAccessKeys (bar->getMenuList ());
	for (int32 i = 0; i < bar->countMenus (); ++i)
		assignAllAccessKeys (bar->getMenu (i));
	UIDescription* skin = (barFlags & kUseSkinBitmaps) ? UIWizard::current ().getDescription () : nullptr;
	UTranslator* translator = UTranslator::instance ();
	URect place (0, 0, 0, getHeight ());
	for (int32 i = 0; i < bar->countMenus (); ++i)
	{
		UMenu* menu = bar->getMenu (i);
		if (!menu)
			continue;
		const String& title = menu->getTitle ();
		UBitmap* skinBitmap = nullptr;
		if (skin)
		{
			// The bitmap is named after the untranslated title: one skin
			// serves every language.
			const char16* source = translator ? translator->findSource (title.text16 ()) : nullptr;
			String name (source ? source : title.text16 ());
			std::string bitmapName = std::string ("bmMenuBar") + (name.text8 () ? name.text8 () : "") + "Button";
			skinBitmap = skin->getBitmap (bitmapName.c_str ());
		}
		UMenuBarButton* button = nullptr;
		if (skinBitmap)
			button = new UMenuBarButton (place, skinBitmap, menu, nullptr);
		else
		{
			button = new UMenuBarButton (place, buttonBitmap, menu, title.text16 ());
			if (barFlags & kHasButtonFont)
				button->setTitleFont (buttonFont);
			button->setSizeMode (kAttachLeft);
		}
		addView (button);
		if (!skinBitmap)
			button->sizeToContent ();
		if (skinBitmap || buttonBitmap)
			button->setTooltip (title.text16 ());
		// The next button starts the spacing to the right, as wide as this
		// one until it sizes itself.
		const URect& made = button->getFrame ();
		place = URect (made.right + spacing, made.top, made.right + spacing + made.getWidth (), made.bottom);
	}
	invalidate ();
}

void UCustomMenuBar::languageChanged ()
{
	IRealtimeTranslator* live = IRealtimeTranslator::instance;
	if (!live || !menuBar)
		return;
	int32 left = 0;
	bool first = true;
	for (int32 i = 0; i < countChildren (); ++i)
	{
		auto* button = FCast<UMenuBarButton> (getChildAt (i));
		if (!button || !button->getMenu ())
			continue;
		URect frame = button->getFrame ();
		if (first)
			left = frame.left;
		first = false;
		if (!button->getName ().isEmpty ())
		{
			const char16* title = button->getMenu ()->getTitle ().text16 ();
			// The first title stays known ("titl"), as for every retitled view.
			if (!button->findAttribute ("titl"))
				button->setString ("titl", title ? title : u"");
			const char16* shown = live->translateText (title);
			button->setName (shown ? shown : title);
			button->sizeToContent ();
			frame = button->getFrame ();
		}
		button->setFrame (URect (left, frame.top, left + frame.getWidth (), frame.bottom), true);
		left += frame.getWidth () + spacing;
	}
	invalidate ();
}

void UCustomMenuBar::setButtonFont (const UFont& font)
{
	buttonFont = font;
	barFlags |= kHasButtonFont;
	for (int32 i = 0; i < countChildren (); ++i)
		if (auto* button = FCast<UTextSwitch> (getChildAt (i)))
			button->setTitleFont (buttonFont);
}

void UCustomMenuBar::setWindowMenuBar (bool on)
{
	barFlags = on ? (barFlags | kWindowMenuBar) : (barFlags & ~kWindowMenuBar);
	if (UWindow* window = getWindow ())
		window->setMenuBar (on ? menuBar : nullptr);
}

void UCustomMenuBar::setOpenMenu (UMenu* menu)
{
	if (menu)
		menu->addRef ();
	if (openMenu)
		openMenu->release ();
	openMenu = menu;
	// Where the pointer rests as the menu opens: a menu a key opened stays
	// open under a pointer left over another title until the pointer moves.
	restingPointerKnown = false;
	if (IPlatformEventHandler* platform = menu ? getPlatformEventHandler () : nullptr)
		restingPointerKnown = platform->getMousePosition (restingPointer);
	updateListening ();
}

void UCustomMenuBar::updateListening ()
{
	const bool listen = openMenu != nullptr || altHeld;
	if (listen != listening)
	{
		listening = listen;
		listenToDesktop (listen);
	}
}

bool UCustomMenuBar::attached (UView* parentView)
{
	if (!UView::attached (parentView))
		return false;
	if (barFlags & kWindowMenuBar)
		if (UWindow* window = getWindow ())
			window->setMenuBar (menuBar);
	hookKeys (true);
	return true;
}

bool UCustomMenuBar::detached (UView* parentView)
{
	hookKeys (false);
	if (barFlags & kWindowMenuBar)
		if (UWindow* window = getWindow ())
			window->setMenuBar (nullptr);
	return UView::detached (parentView);
}

void UCustomMenuBar::hookKeys (bool on)
{
	if (on == hooked)
		return;
	UController* controller = UController::instance ();
	if (!controller)
		return;
	hooked = on;
	if (on)
		controller->addKeyboardHook (this);
	else
		controller->removeKeyboardHook (this);
}

UMenuBarButton* UCustomMenuBar::findButtonOf (const UMenu* menu) const
{
	for (int32 i = 0; menu && i < countChildren (); ++i)
		if (auto* button = FCast<UMenuBarButton> (getChildAt (i)); button && button->getMenu () == menu)
			return button;
	return nullptr;
}

UMenuBarButton* UCustomMenuBar::findButtonByAccessKey (char16 key) const
{
	if (key == 0)
		return nullptr;
	for (int32 i = 0; i < countChildren (); ++i)
		if (auto* button = FCast<UMenuBarButton> (getChildAt (i)))
			if (UMenu* menu = button->getMenu (); menu && !menu->isHidden () && menu->getAccessKey () != 0 &&
			                                       foldAccessKey (menu->getAccessKey ()) == foldAccessKey (key))
				return button;
	return nullptr;
}

void UCustomMenuBar::showAccessKeysChanged (bool was)
{
	if (was == showsAccessKeys ())
		return;
	for (int32 i = 0; i < countChildren (); ++i)
		if (auto* button = FCast<UMenuBarButton> (getChildAt (i)))
			button->invalidate ();
}

void UCustomMenuBar::setAltHeld (bool on)
{
	const bool was = showsAccessKeys ();
	altHeld = on;
	updateListening ();
	showAccessKeysChanged (was);
}

void UCustomMenuBar::setKeyMenuOpen (bool on)
{
	const bool was = showsAccessKeys ();
	keyMenuOpen = on;
	// A popup's grab may have kept Alt's release from the bar.
	if (!on)
		altHeld = false;
	updateListening ();
	showAccessKeysChanged (was);
}

bool UCustomMenuBar::onKeyUp (const UKeyCode& key)
{
	if (key.virtualKey == kVKeyOption)
		setAltHeld (false);
	return false;
}

bool UCustomMenuBar::onKeyDown (const UKeyCode& key)
{
	UWindow* window = getWindow ();
	UDesktop* desktop = UDesktop::instance ();
	// Another window in front takes its own keys; an overlay (a view's
	// floating layer over this window) takes none.
	UWindow* active = desktop ? desktop->getActiveWindow () : nullptr;
	if (!window || !window->isOpen () || openMenu || !desktop || desktop->hasModalWindow () ||
	    (active != window && (!active || active->getWindowType () != UWindow::kOverlayWindow)))
	{
		if (altHeld)
			setAltHeld (false);
		return false;
	}
	// Alt alone shows the letters until it is released; the key stays the
	// window's.
	if (key.virtualKey == kVKeyOption)
	{
		setAltHeld (true);
		return false;
	}
	UMenuBarButton* button = nullptr;
	const bool byLetter = key.virtualKey != kVKeyF1 + 9;
	if (!byLetter && key.modifiers == 0) // F10: the first menu
	{
		for (int32 i = 0; i < countChildren () && !button; ++i)
			if (auto* first = FCast<UMenuBarButton> (getChildAt (i)); first && first->getMenu () &&
			                                                          !first->getMenu ()->isHidden ())
				button = first;
	}
	else if (key.modifiers == kOptionModifier)
		button = findButtonByAccessKey (key.character);
	if (!button)
		return false;
	FMessenger* messenger = FMessenger::instance ();
	if (messenger && !messenger->hasPending (static_cast<FObject*> (button), kPopupMessage))
		postPopup (button, byLetter, true); // after the key's own handling has returned
	return true;
}

bool UCustomMenuBar::onPopupKey (UMenu* menu, const UKeyCode& key, bool itemSelected)
{
	UMenuBarButton* open = findButtonOf (menu);
	if (!open)
		return false;
	if (key.modifiers == 0 && (key.virtualKey == kVKeyLeft || key.virtualKey == kVKeyRight))
	{
		// The neighbour on that side, past the ends round to the other end.
		const int32 count = countChildren ();
		int32 at = 0;
		while (at < count && getChildAt (at) != open)
			at++;
		const int32 step = key.virtualKey == kVKeyLeft ? -1 : 1;
		for (int32 i = 1; i < count; ++i)
			if (auto* next = FCast<UMenuBarButton> (getChildAt (((at + step * i) % count + count) % count)))
				if (next->getMenu () && !next->getMenu ()->isHidden ())
				{
					switchTo (next);
					return true;
				}
		return true;
	}
	// The open menu shows its items' letters underlined from the start, so a
	// plain letter is its item's, highlighted or not (the popup chooses it).
	// Alt with a letter is the bar's; so is a plain letter no enabled item of
	// the open menu has (rather than nothing, as before the menu opened).
	if (key.character == 0)
		return false;
	const int32 modifiers = key.modifiers & ~kShiftModifier;
	if (modifiers != 0 && modifiers != kOptionModifier)
		return false;
	if (modifiers == 0 && hasItemWithAccessKey (menu, key.character))
		return false;
	UMenuBarButton* button = findButtonByAccessKey (key.character);
	if (!button)
		return false;
	if (button != open)
		switchTo (button);
	return true;
}

void UCustomMenuBar::switchTo (UMenuBarButton* button)
{
	FMessenger* messenger = FMessenger::instance ();
	if (!button || !messenger || messenger->hasPending (static_cast<FObject*> (button), kPopupMessage))
		return;
	if (UController* controller = UController::instance ())
		controller->postCancelKey ();
	postPopup (button, true, true);
}

void UCustomMenuBar::desktopNotify (const int32&)
{
	UWindow* window = getWindow ();
	IPlatformEventHandler* platform = getPlatformEventHandler ();
	// Alt released where the bar did not hear it (Alt+Tab to another
	// window): the letters go once the platform no longer reports it.
	if (altHeld && (!window || !platform || !(platform->getModifiers () & kOptionModifier) ||
	                !UDesktop::instance () || UDesktop::instance ()->getActiveWindow () != window))
		setAltHeld (false);
	if (!openMenu || !window || !window->isOpen () || !platform)
		return;
	Point screen;
	if (!platform->getMousePosition (screen))
		return;
	if (restingPointerKnown && screen == restingPointer)
		return;
	restingPointerKnown = false;
	UPoint local (screen.x, screen.y);
	screenToLocal (local);
	if (!hitTest (local))
		return;
	auto* button = FCast<UMenuBarButton> (findViewAt (local, false));
	if (!button || button->getMenu () == openMenu)
		return;
	FMessenger* messenger = FMessenger::instance ();
	if (!messenger || messenger->hasPending (static_cast<FObject*> (button), kPopupMessage))
		return;
	// The running popup ends first; the other menu opens once it returned.
	if (UController* controller = UController::instance ())
		controller->postCancelKey ();
	postPopup (button, true, false);
}

//------------------------------------------------------------------------
// UMenuBarButton
//------------------------------------------------------------------------
// Two FUnknown bases (the switch's): the factory hands out the FObject face.
MetaClass UMenuBarButton::metaClass (
    "UMenuBarButton", [] () -> FUnknown* { return static_cast<FObject*> (new UMenuBarButton); }, nullptr,
    &UTextSwitch::metaClass, 1);

UMenuBarButton::UMenuBarButton (const URect& frame, UBitmap* bitmap, UMenu* menu, const char16* title)
    : UTextSwitch (frame, bitmap, title, kButtonStyle), menu (menu)
{
	setIndicatorless (true);
	// A switch without bitmap takes the scheme's button size for an empty
	// frame; a text button keeps the bar's height and sizes to its title.
	if (!bitmap)
		setFrame (frame, false);
}

UCustomMenuBar* UMenuBarButton::bar () const
{
	return getParent () ? FCast<UCustomMenuBar> (getParent ()) : nullptr;
}

void UMenuBarButton::popupMenu (bool selectFirst, bool byKeyboard)
{
	if (!menu)
		return;
	IPtr<UMenuBarButton> keep = IPtr<UMenuBarButton>::share (this);
	IPtr<UCustomMenuBar> keepBar = IPtr<UCustomMenuBar>::share (bar ());
	IPtr<UMenu> keepMenu = IPtr<UMenu>::share (menu);
	if (getValue ())
		getValue ()->setValue (1);
	if (keepBar)
		keepBar->setOpenMenu (menu);
	menu->updateEnabled ();
	UPoint where (0, getHeight () - 1);
	localToScreen (where);
	UMenuItem* chosen = nullptr;
	// The bar hears the popup's keys first: they move to other menus. The
	// button places the popup (in its window, whichever is active while one
	// popup hands over to the next).
	menu->setPopupKeys (keepBar.get ());
	menu->setPopupSelectsFirst (selectFirst);
	menu->setPopupShowsAccessKeys (byKeyboard);
	if (keepBar)
		keepBar->setKeyMenuOpen (byKeyboard);
	menu->popup (where, -1, nullptr, UMenu::kNoMark, &chosen, this);
	menu->setPopupKeys (nullptr);
	menu->setPopupSelectsFirst (false);
	menu->setPopupShowsAccessKeys (false);
	IPtr<UMenuItem> keepChosen = IPtr<UMenuItem>::share (chosen);
	if (keepBar)
	{
		keepBar->setOpenMenu (nullptr);
		keepBar->setKeyMenuOpen (false);
	}
	if (getValue ())
		getValue ()->setValue (0);
	if ((style & kRollover) && isMouseOver ())
	{
		UPoint mouse;
		if (!getMousePosition (mouse) || !hitTest (mouse))
			setMouseOver (false);
	}
	// Selected only now: the popup has closed and the button looks normal.
	if (chosen)
		chosen->select ();
}

int32 UMenuBarButton::handleMessage (FMessage* message)
{
	if (!message || !message->hasId (kPopupMessage))
		return UTextSwitch::handleMessage (message);
	UCustomMenuBar* owner = bar ();
	int64 selectFirst = 0;
	int64 byKeyboard = 0;
	message->getInt (kSelectFirst, selectFirst);
	message->getInt (kByKeyboard, byKeyboard);
	if (owner && owner->getOpenMenu ())
		postPopup (this, selectFirst != 0, byKeyboard != 0); // never nested: after the running popup
	else
		popupMenu (selectFirst != 0, byKeyboard != 0);
	return 1;
}

bool UMenuBarButton::onMouseDown (const UPoint& where)
{
	UTextSwitch::onMouseDown (where);
	popupMenu ();
	return true;
}

bool UMenuBarButton::onMouseEnter (const UPoint& where)
{
	restoreCursor ();
	return UTextSwitch::onMouseEnter (where);
}

void UMenuBarButton::sizeToContent ()
{
	if (getName ().isEmpty ())
		return;
	const int32 wanted = titleFont.getStringWidth (getName ().text16 ()) + 12;
	URect next (frame);
	const uint32 mode = getSizeMode ();
	if (mode & kAttachRight)
		next.left = next.right - wanted;
	else if (mode & kAttachLeft)
		next.right = next.left + wanted;
	else
	{
		const int32 centre = (frame.left + frame.right) / 2;
		next.left = centre - wanted / 2;
		next.right = next.left + wanted;
	}
	if (UView* parent = getParent ())
		parent->setChildFrame (this, next, true);
	else
		setFrame (next, true);
}

int32 UMenuBarButton::accessKeyIndex () const
{
	const char16 key = menu ? menu->getAccessKey () : 0;
	if (key == 0)
		return -1;
	const String& title = getName ();
	for (int32 i = 0; i < title.length (); ++i)
		if (title.charAt16 (i) == key)
			return i;
	for (int32 i = 0; i < title.length (); ++i)
		if (foldAccessKey (title.charAt16 (i)) == foldAccessKey (key))
			return i;
	return -1;
}

void UMenuBarButton::drawTitle (UDrawPort& port, const URect& rect, const UColor& color)
{
	UTextSwitch::drawTitle (port, rect, color);
	UCustomMenuBar* owner = bar ();
	const int32 at = owner && owner->showsAccessKeys () ? accessKeyIndex () : -1;
	if (at < 0)
		return;
	// The letter's place in the centred title (as the switch draws it): the
	// line one pixel under the baseline, as wide as the letter.
	String title (getName ());
	if ((style & kAllCaps) != 0)
		title.toUpper ();
	const std::u16string text (title.text16 ());
	const int32 whole = titleFont.getStringWidth (text.c_str ());
	const int32 before = at > 0 ? titleFont.getStringWidth (text.substr (0, at).c_str ()) : 0;
	const int32 upTo = titleFont.getStringWidth (text.substr (0, at + 1).c_str ());
	FontMetrics metrics;
	if (titleFont.getMetrics (metrics) != kResultOk || upTo <= before)
		return;
	int32 left = rect.left + (rect.getWidth () - whole) / 2 + before;
	if (alignment & kAlignLeft)
		left = rect.left + before;
	else if (alignment & kAlignRight)
		left = rect.right - whole + before;
	int32 baseline = rect.top + (rect.getHeight () - (metrics.ascent + metrics.descent)) / 2 + metrics.ascent;
	if (alignment & kAlignTop)
		baseline = rect.top + metrics.ascent;
	else if (alignment & kAlignBottom)
		baseline = rect.bottom - metrics.descent;
	port.setBrush (UBrush (color));
	port.drawRect (URect (left, baseline + 1, left + (upTo - before), baseline + 2));
}
