// Popup selectors: a content view shown in a popup at a screen point, where
// the user points at a cell (row, column) and chooses it by releasing the
// mouse inside the content, with Return or Enter; Esc, a click outside the
// window, the user's cancel request or losing activation end it without a
// choice. At most one selector popup is open at a time. Option menus, combo
// boxes and the table and tree choosers build on it by answering the hit
// test, the highlight and the current selection.
//
// Main thread only.
#pragma once

#include "ui/controls/upopupwindow.h"

class IMessageReceiver;
class UMatrixView;
class UScrollView;

class UPopupSelector
{
public:
	/** The owner gets a reference (released by the destructor); the content
	 * and the receiver are borrowed. */
	UPopupSelector (UView* content, UView* owner, IMessageReceiver* receiver = nullptr);
	virtual ~UPopupSelector ();
	UPopupSelector (const UPopupSelector&) = delete;
	UPopupSelector& operator= (const UPopupSelector&) = delete;

	/** The cell at the content point; false when none. */
	virtual bool hitTest (const UPoint& where, int32& row, int32& column) { return false; }
	virtual void setHighlight (int32 row, int32 column, bool on) {}
	/** The cell selected now; false when none. */
	virtual bool getSelection (int32& row, int32& column) { return false; }
	/** A click the selector takes itself (content point); false here. */
	virtual bool handleClick (const UPoint& where) { return false; }

	/** Opens the content with its top-left corner at the point (moved onto
	 * the point's monitor, 8 pixels inside), runs it modally and answers
	 * whether a cell was chosen (then in row and column). False at once
	 * while another selector is open. */
	bool popup (const Point& where, int32& row, int32& column, uint32 windowStyle = 0);

	UView* getContent () const { return content; }
	UView* getOwner () const { return owner; }

	/** The selector popup open now, or null. */
	static UPopupWindow* getOpenWindow ();

protected:
	UView* content;
	UView* owner;
	IMessageReceiver* receiver;
};

/** A table (a string list is one) shown by a popup selector: the cell under
 * the point, highlighting by selecting the cell, the first selected row as
 * the choice (the column left as the caller set it). Option menus and combo
 * boxes open their lists through it. */
class UMatrixPopupSelector : public UPopupSelector
{
public:
	/** The table is borrowed, the owner counted. */
	UMatrixPopupSelector (UMatrixView* table, UView* owner);
	bool hitTest (const UPoint& where, int32& row, int32& column) override;
	void setHighlight (int32 row, int32 column, bool on) override;
	bool getSelection (int32& row, int32& column) override;

private:
	UMatrixView* table;
};

/** The window of a selector: tracks the pointed cell and ends the choice. */
class UPopupSelectorWindow : public UPopupWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPopupSelectorWindow, UPopupWindow)

	/** The content becomes the only subview; the caller's row and column
	 * get the selector's current selection. */
	UPopupSelectorWindow (UPopupSelector* selector, uint32 style, UView* content, const URect& size, int32* row,
	                      int32* column, uint8* result);

	bool onMouseDown (const UPoint& where) override;
	bool onMouseUp (const UPoint& where) override { return true; }
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override { return true; }
	bool onKeyDown (const UKeyCode& key) override;
	bool onKeyUp (const UKeyCode& key) override { return true; }

	/** While a button is held: follows the mouse, auto-scrolls, and chooses
	 * on a release inside the content. */
	void trackSelection ();
	/** The auto-scroll delay at a distance outside the content. */
	static int32 autoScrollDelay (int32 distance);

	UScrollView* getScrollView () const { return scrollView; }

private:
	UPopupSelector* selector;
	UView* content;
	UScrollView* scrollView = nullptr;
	int32* row;
	int32* column;
	uint8* result;

	/** The window point in content coordinates. */
	UPoint toContent (const UPoint& where) const;
	bool insideContent (const UPoint& contentPoint) const;
	void choose ();
	void cancel ();
	void follow (const UPoint& where);
};
