// UOptionMenu: a text field with a drop-down arrow showing one choice of a
// list; a click pops the list up as a menu (or as a popup list with
// "popupselect") and the chosen entry becomes the value. Keys and the wheel
// step through the entries. UOptionToggle shows the same kind of value as
// plain text and steps to the next entry (the previous with "decrement") on
// every click, wrapping at the ends.
//
// The entries come from the value: a UMenuValue (directly or behind a
// proxy) gives its menu's items (the value an item's tag or its flat index
// by the menu value's tag mode); any other value gives one entry per number
// of its range, titled by the value's text for that number.
//
// Skin elements "optmenu" and "opttoggle" build them (ui/skins).
//
// Main thread only; popups run their own modal loops inside the click.
#pragma once

#include "ui/controls/utextdisplay.h"

class UMenu;
class UMenuValue;
class UPopupSelector;

class UOptionMenu : public UTextDisplay
{
public:
	DECLARE_CMCLASS (UOptionMenu, UTextDisplay)

	/** Style bits beyond the text display's. */
	enum OptionStyle : uint32
	{
		kNoDropdown = 0x80000,      ///< no arrow and no arrow space
		kCommandMenu = 0x100000,    ///< no check mark, the menu's title shown, no key or wheel steps
		kTestSelectable = 0x200000, ///< the menu updates its enabling before it opens
		kMenuBreak = 0x400000,      ///< the menu breaks into columns
		kPopupSelect = 0x800000,    ///< a popup list instead of a menu
		kRollover = 0x1000000,      ///< plain text until hovered
		kInvisible = 0x2000000,     ///< nothing drawn
		kHideFirst = 0x4000000,     ///< the entry at the minimum shows as an empty field
		kAlwaysNotify = 0x8000000,  ///< choosing the current entry again notifies
		kUseMouseCoords = 0x10000000, ///< the popup opens at the mouse
		kNoWheel = 0x20000000,      ///< the wheel steps nothing
		kPopupTree = 0x40000000,    ///< the value's menu as a tree popup
	};
	/** Style of the popup list of "popupselect". */
	static constexpr uint64 kPopupListStyle = 0x20000012;

	UOptionMenu ();
	/** Without a value the control makes its own empty UMenuValue; left
	 * alignment; with a title (and no "no-title") the control wants the
	 * focus and, without "size-display", sizes itself. */
	UOptionMenu (const URect& size, uint32 style, UValue* value, const char16* title, int32 displayWidth = -1);
	/** A new UMenuValue over the menu with the flags (the control keeps the
	 * only reference); "menubreak" gives the menu its column-break flag. */
	UOptionMenu (const URect& size, uint32 style, UMenu* menu, const char16* title, int32 displayWidth,
	             int32 menuFlags);
	/** The text display's copy and the popup rectangle. */
	UOptionMenu (const UOptionMenu& other);

	/** The menu of the value's UMenuValue, or null. */
	virtual UMenu* getMenu () const;
	/** A new UMenuValue over the menu (flags 0) with the current value's
	 * target and tag becomes the value. */
	virtual void setMenu (UMenu* menu);
	/** Its left and top offset the popup list from the field's top-left
	 * corner, its width and height size the list; empty by default. */
	void setPopupRect (const URect& rect) { popupRect = rect; }
	const URect& getPopupRect () const { return popupRect; }
	/** Width of the arrow strip right of the field (12, 15 with "border",
	 * 7 with "led"). */
	int32 getArrowWidth () const;
	/** Fits the width to the title, the field and the arrow. */
	virtual void sizeToContent ();
	bool isHovered () const { return hovered; }

	//--- UTextDisplay, UControl and UView
	/** The wheel steps the value; other messages as the text display. */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool drawFrame (URect& area) override;
	bool redrawRect (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override { return true; }
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	/** Home, End, the arrows, the Page keys and Pad + and - step the value
	 * (among a menu value's choices, see stepMenuChoice);
	 * Space opens the popup; nothing is taken with a modifier, a disabled
	 * value or "commandmenu". */
	virtual bool onKey (const UKeyCode& key);
	bool onKeyDown (const UKeyCode& key) override;
	/** The view's own wish (a titled option menu), or, in a window the user
	 * types in (UWindow::takesTyping), any option menu but a command menu:
	 * a dialog's menus beside their own labels are reached by Tab. */
	bool wantsFocus () const override;
	/** The focus ring: with "border" the scheme's outline outside the
	 * field, else the focus pen round the field. */
	void drawFocus (bool focused) override;
	/** Draws, respectively erases, the focus ring drawn on and outside the
	 * field: the field grown by 10 pixels on every side is redrawn. */
	void onFocusGained () override;
	void onFocusLost () override;
	void clientSizeChanged (const URect& oldClient) override;
	void updateClientRect () override;
	bool onFrameMouseDown (const UPoint& where) override;
	bool canProvideValue () const override { return true; }
	void getText (String& text) override;
	const UFont& getTextFont () override;

protected:
	URect popupRect;
	bool hovered = false;

	void init ();
	void drawDropdown (UDrawPort& port);
	void popupMenuForm (UMenuValue* menuValue, const UPoint& where);
	void popupNumberMenu (const UPoint& where);
	void popupList (UMenuValue* menuValue, const UPoint& where);
	/** Sets the chosen number inside one edit bracket. */
	void commitChoice (int32 number, bool always);
	/** Home, End, the arrows, the Page keys and Pad + and - over a menu
	 * value: its first or last choice, or the one before or after. */
	bool stepMenuChoice (UMenuValue* menuValue, const UKeyCode& key);
	void invalidateFocusRing ();
};

class UOptionToggle : public UTextDisplay
{
public:
	DECLARE_CMCLASS (UOptionToggle, UTextDisplay)

	static constexpr uint32 kDecrement = 0x80000;

	UOptionToggle ();
	/** Without a value the control makes its own boolean UValue; sized to
	 * its content. */
	UOptionToggle (const URect& size, uint32 style, UValue* value, const char16* title, int32 displayWidth = -1);
	UOptionToggle (const UOptionToggle& other) = default;

	/** One step forwards (backwards with "decrement"), wrapping; with the
	 * value's edit notification one edit bracket held while the button is. */
	bool onMouseDown (const UPoint& where) override;
	bool canProvideValue () const override { return true; }
};
