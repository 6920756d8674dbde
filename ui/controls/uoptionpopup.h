// Three members of the option-menu family.
//
// UOptionPopup: an option menu whose click opens a popup its subclass
// supplies (runPopup).
//
// The option listing display (showOptionMenuListing, OptionMenuListingView,
// OptionMenuListingItemView): a transient overlay beside a control that
// lists the entries of its value's menu with the current one highlighted;
// it fades in, follows the value and fades out once the value's edit ends
// (or the value goes). At most one listing is shown; one that fades out no
// longer counts.
//
// UPopupWindowControl: an option menu whose click opens a palette of cells
// (a USubRectView over a USubRects grid) and picks the cell under the mouse
// when the button is released; a release outside every cell picks nothing.
//
// Main thread only.
#pragma once

#include "ui/controls/uoptionmenu.h"
#include "ui/graphics/ufont.h"
#include "ui/views/uanimator.h"
#include "ui/views/uscrollview.h"

class UPopupWindow;
class UWindow;

class UOptionPopup : public UOptionMenu
{
public:
	DECLARE_CMCLASS (UOptionPopup, UOptionMenu)

	UOptionPopup () = default;
	UOptionPopup (const URect& size, uint32 style, UValue* value, const char16* title, int32 displayWidth = -1)
	    : UOptionMenu (size, style, value, title, displayWidth)
	{
	}
	UOptionPopup (const UOptionPopup& other) = default;

	/** The subclass's popup; whether it was handled. None here. */
	virtual bool runPopup () { return false; }
	/** An enabled value runs the popup; a disabled one swallows the click. */
	bool onMouseDown (const UPoint& where) override;
};

/** A grid of equal cells: cells per line, count, cell size, and the order
 * (1 column by column, else row by row). */
class USubRects
{
public:
	USubRects () = default;
	USubRects (int16 perLine, int16 count, int16 cellWidth, int16 cellHeight, int16 order)
	    : perLine (perLine), count (count), cellWidth (cellWidth), cellHeight (cellHeight), order (order)
	{
	}
	virtual ~USubRects () = default;

	/** The cell's rectangle in the grid; empty without cells per line. */
	virtual URect getCellRect (int32 index) const;
	/** The union of every cell. */
	virtual URect getBoundingRect () const;
	/** The first cell holding the point, -1 when none. */
	int32 cellAt (const UPoint& where) const;
	int32 countCells () const { return count; }

	int16 perLine = 1;
	int16 count = 0;
	int16 cellWidth = 0;
	int16 cellHeight = 0;
	int16 order = 0;
};

/** A view of a grid of cells the subclass draws. */
class USubRectView : public UView, public USubRects
{
public:
	DECLARE_ABSTRACT_CMCLASS (USubRectView, UView)

	/** The frame is the grid's bounding rectangle at the origin. */
	explicit USubRectView (const USubRects& grid);
	/** Draws one cell, highlighted or not. */
	virtual void drawCell (int32 index, bool highlighted) = 0;
	/** Every cell, none highlighted. */
	void draw (const URect& area) override;
};

class UPopupWindowControl : public UOptionMenu
{
public:
	DECLARE_CMCLASS (UPopupWindowControl, UOptionMenu)

	UPopupWindowControl () = default;
	/** Style 16 over the value, whose range becomes 0 .. cells - 1; the
	 * palette is counted. */
	UPopupWindowControl (const URect& size, const char16* title, USubRectView* palette, UValue* value);
	UPopupWindowControl (const UPopupWindowControl& other);
	~UPopupWindowControl () override;

	USubRectView* getPalette () const { return palette; }
	/** The palette below the control; the cell under the mouse at the
	 * release becomes the value. */
	bool onMouseDown (const UPoint& where) override;

private:
	USubRectView* palette = nullptr;
};

class OptionMenuListingView : public UScrollView, public IValueAnimationTarget
{
public:
	DECLARE_ABSTRACT_CMCLASS (OptionMenuListingView, UScrollView)

	/** Animation ids of the fades. */
	static constexpr int32 kFadeInId = 654321;
	static constexpr int32 kFadeOutId = 654320;
	static constexpr int32 kItemHeight = 20;
	static constexpr int32 kInset = 5;

	/** One item per entry of the menu, stacked; the value (not counted) is
	 * followed until it goes. */
	OptionMenuListingView (const URect& size, UValue* value, class UMenu* menu);
	~OptionMenuListingView () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UScrollView::addRef (); }
	uint32 release () override { return UScrollView::release (); }

	/** The fades: in sets the window's alpha (opening it first), out makes
	 * it no longer the listing, fades it and closes it at 0. */
	bool setAnimatedValue (int32 tag, double value) override;
	/** The value: 1 redraws, 2 and 3 let it go and fade out, 4 (its edit
	 * ended) fades out. */
	void updateFrom (CmObject* sender, int32 message) override;
	void draw (const URect& area) override;

	UValue* getValue () const { return value; }
	void startFadeOut ();

private:
	UValue* value = nullptr;
	void letGoOfValue ();
};

class OptionMenuListingItemView : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (OptionMenuListingItemView, UView)

	OptionMenuListingItemView (const URect& size, UValue* value, int32 index, const char16* title);
	void draw (const URect& area) override;
	/** Whether the value shows this entry. */
	bool isCurrent () const;
	void forgetValue () { value = nullptr; }

private:
	UValue* value = nullptr;
	int32 index = 0;
	String title;
	UFont font;
};

/** Shows the listing of the value's menu beside the control's screen
 * rectangle (nothing while one is shown or for a menu without items); the
 * listing's window (borrowed), or null. */
UPopupWindow* showOptionMenuListing (const URect& controlScreenRect, UValue* value, UWindow* owner);
/** The listing shown now (not fading out), or null. */
UPopupWindow* getOptionMenuListing ();
