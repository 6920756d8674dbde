// Menu values: an integer value whose choices are the items of a menu.
// In index mode the value is the flat index of a leaf item (submenus
// flattened depth first); in tag mode it is the tag of the chosen item and
// the range runs from the smallest to the largest tag, values between need
// not exist and are never clamped. Subclasses fill the menu with their own
// choices (buses, speaker arrangements, ...), usually just before it pops up.
//
// Main thread, like every value.
#pragma once

#include "values/uintvalue.h"

#include <vector>

class CmObject;
class UControl;
class UPoint;
class UMenu;
class UMenuItem;
class UValue;
class UView;

class UMenuValue : public UIntValue
{
public:
	DECLARE_CMCLASS (UMenuValue, UIntValue)

	/** Menu-value flags. */
	enum MenuFlags : int32
	{
		kTagMode = 0x1,        ///< the value is an item's tag
		kUpdateEnabling = 0x2, ///< (kept for the popup views)
		kTellTarget = 0x4,     ///< the target hears "MenuValueBeforePopup" and "MenuValueAfterPopup"
	};

	/** Range 0..1; a null menu gives an empty one of the value's own. */
	explicit UMenuValue (UMenu* menu = nullptr, int32 menuFlags = 0);
	/** The value part and the flags; the menu is shared. */
	UMenuValue (const UMenuValue& other);
	~UMenuValue () override;

	//--- The menu
	/** Releases the old menu, keeps the new one (a reference; null: a new
	 * empty menu) and updates the range. */
	void setMenu (UMenu* menu);
	UMenu* getMenu () const { return menu; }
	void setTagMode (bool on);
	bool isTagMode () const { return (menuFlags & kTagMode) != 0; }
	int32 getMenuFlags () const { return menuFlags; }
	/** Tag mode: the smallest to the largest tag of every leaf (0..0 for an
	 * empty menu), the value untouched. Index mode: 0 to leaves - 1, the
	 * value kept inside. */
	virtual void updateRange ();
	/** Called before the menu pops up (subclasses refill it here); with
	 * kTellTarget the target hears "MenuValueBeforePopup" and the range is
	 * updated; with kUpdateEnabling the menu's enabling is updated. */
	virtual void beforePopup ();
	/** Called after the popup closed. */
	virtual void afterPopup ();
	/** The item the value points to (tag or flat index); null when none. */
	UMenuItem* getCurrentItem () const;
	/** The name of that item, null when none. */
	const char8* getCurrentItemName () const;

	//--- The value
	/** Tag mode: unchanged; index mode: into the range. */
	int32 constrain (int32 value) override;
	/** One choice down or up (see findChoice); nothing at the ends or when
	 * the value names no choice. */
	void decrement () override { step (-1); }
	void increment () override { step (1); }
	/** Moves among the choices: the leaves of the menu that are neither
	 * separators nor hidden nor greyed, in no greyed or hidden submenu (the
	 * entries the popup lets one choose). */
	enum ChoiceMove : int32
	{
		kPreviousChoice = -1,
		kNextChoice = 1,
		kFirstChoice = 2,
		kLastChoice = 3,
	};
	/** The value (tag or flat index) of the choice the move reaches: the
	 * first or last one, or the one before or after the choice the value
	 * names (from a value naming none, the first). The value itself when
	 * there is no such choice. */
	int32 findChoice (ChoiceMove move) const;
	/** The formatter's text, else the current item's title, else " - ". */
	void toString (String& text) override;
	/** The formatter's parse, else the first leaf whose title equals the text. */
	void fromString (const char16* text) override;

	/** Also IOptionMenu (ui/menus/imenu.h), through a face counted with the
	 * value. */
	tresult queryInterface (const TUID _iid, void** obj) override;

	/** The leaves of a menu in flat order (submenus replaced by their leaves). */
	static void collectLeaves (UMenu* menu, std::vector<UMenuItem*>& leaves);

protected:
	void step (int32 direction);

	UMenu* menu = nullptr;
	int32 menuFlags = 0;
	class OptionFace;
	OptionFace* optionFace = nullptr;
};

/** A menu value that shows its own popup instead of the option menu's
 * popup list offers this interface (queryInterface). */
class IMenuPopupSelector : public FUnknown
{
public:
	/** Shows the popup at the screen point for the owning control and
	 * applies the choice itself. */
	virtual void popupSelector (const UPoint& where, UControl* control) = 0;

	static constexpr FUID iid{0x3A5FCE22, 0xB3CC43D3, 0x9AAED14E, 0x3A10688B};

protected:
	~IMenuPopupSelector () = default;
};

/** The value itself when it is a menu value, else the source of a proxy when
 * that is one; null otherwise. */
UMenuValue* asMenuValue (UValue* value);

/** A menu for any value (the caller's reference; null for null): a menu
 * value's own menu with its current item checked (unless noCheck); any other
 * value lists every integer of its range by its text, as items with that
 * tag aimed at the target, the current one checked; "~-~" first or last is
 * hidden; columns above 1 break a column before every columns-th item
 * (columns 1 marks the menu itself). The value is left as it was. */
UMenu* makeValueMenu (UValue* value, CmObject* target, int32 columns, bool noCheck);

/** Tells a menu value before its popup and after it (a null value is fine). */
class MenuValuePopupGuard
{
public:
	explicit MenuValuePopupGuard (UMenuValue* value);
	~MenuValuePopupGuard ();
	MenuValuePopupGuard (const MenuValuePopupGuard&) = delete;
	MenuValuePopupGuard& operator= (const MenuValuePopupGuard&) = delete;

private:
	UMenuValue* value;
};

/** The first control with the tag below the view, depth first; null when
 * none. */
UControl* findControlByTag (UView* view, int32 tag);
