// UCustomMenuBar: a view that shows a menu bar itself, as a row of buttons
// inside a window, instead of (or besides) the platform's bar. Each button
// (UMenuBarButton) opens its menu as a popup under itself; while one menu is
// open, moving the mouse onto another button ends that popup and opens the
// other button's menu once the first has returned (a posted "popup"), so
// popups never nest. With skin bitmaps a button shows the skin's bitmap
// "bmMenuBar<source title>Button" instead of its title.
//
// The keyboard reaches it as a bar: while its window is the active one, F10
// opens the first menu and Alt with a menu's access key opens that menu on
// its first item;
// in an open menu, Left and Right go to the neighbouring menus (Right
// opens a highlighted item's submenu instead), Alt with a menu's access
// key opens that menu, and a plain letter chooses the open menu's item of
// that access key (its letters are underlined from the start), highlighted
// or not; a letter no item of the open menu has opens the bar's menu of it.
// While the keyboard drives the bar (Alt held, or a menu a key opened is
// open) the text buttons underline their titles' access letters, as a
// desktop bar does; the mouse alone shows plain titles.
//
// The view holds one reference to its bar, to the open menu and to the
// button bitmap; buttons borrow their menu from the bar. Main thread only.
#pragma once

#include "ui/app/iplatform.h"
#include "ui/controls/uswitchvariants.h"
#include "ui/graphics/ufont.h"
#include "ui/menus/umenu.h"
#include "ui/translation/translationregistries.h"
#include "ui/views/uview.h"

class UBitmap;
class UMenuBar;
class UMenuBarButton;

class UCustomMenuBar : public UView, public IKeyboardHook, public IMenuPopupKeys, public ILanguageDependent
{
public:
	DECLARE_CMCLASS (UCustomMenuBar, UView)

	enum Flags : uint32
	{
		kHasButtonFont = 0x1,     ///< setButtonFont gave the text buttons a font
		kUseSkinBitmaps = 0x2,    ///< buttons look for "bmMenuBar%sButton" in the skin
		kWindowMenuBar = 0x4,     ///< the view's window receives the bar
		kNoPlatformMenuBar = 0x8, ///< the bar makes no platform bar
	};

	/** Null bar: the application controller's bar. The bitmap (counted, may
	 * be null) is the background of text buttons; spacing is the gap in
	 * pixels between neighbouring buttons. */
	UCustomMenuBar () : UCustomMenuBar (URect ()) {}
	UCustomMenuBar (const URect& frame, UMenuBar* bar = nullptr, UBitmap* buttonBitmap = nullptr,
	                bool useSkinBitmaps = false, int32 spacing = 0, bool suppressPlatformBar = false);
	/** Shares bar, open menu and bitmap (a reference of its own to each);
	 * the buttons are copied as subviews. */
	UCustomMenuBar (const UCustomMenuBar& other);
	~UCustomMenuBar () override;

	/** Replaces the bar and builds one button per menu; nothing for the bar
	 * held already. */
	void setMenuBar (UMenuBar* bar);
	UMenuBar* getMenuBar () const { return menuBar; }
	/** A copy of the font for every text button, now and later. */
	void setButtonFont (const UFont& font);
	/** While set, the view's window has the bar as its menu bar. */
	void setWindowMenuBar (bool on);
	/** The menu whose popup runs now (counted), or null; the view listens
	 * to the desktop while one is open. */
	void setOpenMenu (UMenu* menu);
	UMenu* getOpenMenu () const { return openMenu; }
	uint32 getBarFlags () const { return barFlags; }
	int32 getSpacing () const { return spacing; }

	bool attached (UView* parentView) override;
	bool detached (UView* parentView) override;
	/** While a menu is open: a mouse over another button ends the running
	 * popup and asks that button for its own, once the pointer moved from
	 * where it rested when the menu opened (Alt with a letter opens that
	 * letter's menu under a pointer left on another title). While Alt is
	 * held: the letters go when the platform no longer reports Alt or the
	 * window is no longer the active one. */
	void desktopNotify (const int32& nowMs) override;

	/** The bar's keys while its window is active (heard once the view is in
	 * a window): F10 and Alt with an access key; true when a menu is asked
	 * to open. */
	bool onKeyDown (const UKeyCode& key) override;
	bool onKeyUp (const UKeyCode& key) override;
	/** Keys of an open menu of the bar (see above); true when taken. */
	bool onPopupKey (UMenu* menu, const UKeyCode& key, bool itemSelected) override;
	/** The button whose menu has the access key (no case), or null. */
	UMenuBarButton* findButtonByAccessKey (char16 key) const;
	/** The button of the menu, or null. */
	UMenuBarButton* findButtonOf (const UMenu* menu) const;
	/** The live translator switched languages: text buttons show their
	 * menu's title as it translates it, sized to it, side by side again. */
	void languageChanged () override;
	/** True while the keyboard drives the bar: Alt is held in its active
	 * window, or a menu a key opened is open; the buttons then underline
	 * their titles' access letters. */
	bool showsAccessKeys () const { return altHeld || keyMenuOpen; }
	/** A menu a key opened is (or is no longer) open; redraws the buttons
	 * when the letters appear or go. */
	void setKeyMenuOpen (bool on);

private:
	UMenuBar* menuBar = nullptr;
	UMenu* openMenu = nullptr;
	UBitmap* buttonBitmap = nullptr;
	UFont buttonFont;
	uint32 barFlags = 0;
	int32 spacing = 0;
	bool listening = false;
	bool hooked = false; // a keyboard hook of the UI controller
	bool altHeld = false;
	bool keyMenuOpen = false;
	bool restingPointerKnown = false;
	Point restingPointer; // on the screen, as the open menu opened

	void setAltHeld (bool on);
	/** The desktop is heard while a menu is open or Alt is held. */
	void updateListening ();
	void showAccessKeysChanged (bool was);

	void hookKeys (bool on);
	/** Ends the running popup and opens the button's menu on its first item
	 * once it returned. */
	void switchTo (UMenuBarButton* button);
};

class UMenuBarButton : public UTextSwitch
{
public:
	DECLARE_CMCLASS (UMenuBarButton, UTextSwitch)

	/** The style the bar makes its buttons with. */
	static constexpr uint32 kButtonStyle = 0x800501;

	/** The menu is borrowed from the bar; bitmap (may be null) and title as
	 * a text switch's. */
	UMenuBarButton () = default;
	UMenuBarButton (const URect& frame, UBitmap* bitmap, UMenu* menu, const char16* title);
	UMenuBarButton (const UMenuBarButton& other) = default;

	UMenu* getMenu () const { return menu; }
	/** Opens the menu under the button (pressed meanwhile) and selects the
	 * chosen item once the popup has closed; with selectFirst the popup
	 * opens on its first item (opened from the keyboard by a letter or an
	 * arrow); byKeyboard (F10, a letter, an arrow) underlines its access
	 * keys as it opens. */
	void popupMenu (bool selectFirst = false, bool byKeyboard = false);

	/** "popup": deferred (posted again) while the bar has a menu open, else
	 * the menu opens (on its first item with the attribute "SelectFirst",
	 * its access keys shown at once with "ByKeyboard"). */
	int32 handleMessage (FMessage* message) override;
	/** The switch's own handling, then the menu. */
	bool onMouseDown (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	/** With a title: the title's width + 12, kept at the edge the size mode
	 * attaches (0x400 the right, 0x100 the left, else centred). */
	void sizeToContent () override;
	/** The title, its access letter underlined while the bar shows them. */
	void drawTitle (UDrawPort& port, const URect& rect, const UColor& color) override;
	/** Where the title shows its menu's access letter (the key's first
	 * place, as a desktop menu's label has it), or -1. */
	int32 accessKeyIndex () const;

private:
	UMenu* menu = nullptr;
	UCustomMenuBar* bar () const;
};
