#include "ui/menus/ucustommenubar.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "ui/values/uvalue.h"

#include <string>

namespace {

constexpr const char8* kPopupMessage = "popup";

/** Posts "popup" to the button; it runs once the current popup returned. */
void postPopup (UMenuBarButton* button)
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<FObject*> (button), new FMessage (kPopupMessage));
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
	const bool listen = menu != nullptr;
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
	return true;
}

bool UCustomMenuBar::detached (UView* parentView)
{
	if (barFlags & kWindowMenuBar)
		if (UWindow* window = getWindow ())
			window->setMenuBar (nullptr);
	return UView::detached (parentView);
}

void UCustomMenuBar::desktopNotify (const int32&)
{
	UWindow* window = getWindow ();
	IPlatformEventHandler* platform = getPlatformEventHandler ();
	if (!openMenu || !window || !window->isOpen () || !platform)
		return;
	Point screen;
	if (!platform->getMousePosition (screen))
		return;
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
	postPopup (button);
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

void UMenuBarButton::popupMenu ()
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
	menu->popup (where, -1, nullptr, UMenu::kNoMark, &chosen);
	IPtr<UMenuItem> keepChosen = IPtr<UMenuItem>::share (chosen);
	if (keepBar)
		keepBar->setOpenMenu (nullptr);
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
	if (owner && owner->getOpenMenu ())
		postPopup (this); // never nested: after the running popup
	else
		popupMenu ();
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
