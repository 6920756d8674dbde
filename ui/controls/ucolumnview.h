// UColumnView: the header drawn above a table. It draws the titles of the
// visible columns of a UColumnList, resizes a column by a drag of its right
// edge (a double click there asks the list's width provider), sorts by a
// click (again: the other direction), moves a column by dragging its header
// (a sprite follows the mouse; Escape cancels), and shows or hides columns
// from its context menu. It follows the width of the table's content view
// (its follow view) and saves the list's user layout when it goes.
//
// The header always offers its column menu; "More..." opens the column
// chooser (ucolumnscontroller.h) on the header's list, editing the list
// itself so every change shows in the table at once (Cancel puts it back).
//
// Main thread only.
#pragma once

#include "ui/graphics/ubrush.h"
#include "ui/graphics/ufont.h"
#include "ui/views/uview.h"

class UColumn;
class UColumnList;
class UDrawPort;

class UColumnView : public UView
{
public:
	DECLARE_CMCLASS (UColumnView, UView)

	enum ViewFlags : uint8
	{
		kInMouseDown = 0x01,
		kOwnBackground = 0x02,
	};

	/** Menu tags of the context menu. */
	enum MenuTags : int32
	{
		kTagShowAll = 100,
		kTagHideAll = 101,
		kTagMore = 102,
		kTagFirstColumn = 103, ///< + the column's number
	};

	/** List and follow view referenced (either may be null); the font is
	 * font 13 of the view's scheme. */
	UColumnView (const URect& frame = URect (), UColumnList* list = nullptr, UView* followView = nullptr);
	/** Shares list, follow view and the column pointers; copies font, bits
	 * and brush. */
	UColumnView (const UColumnView& other);
	/** Saves the list's layout, then lets list and follow view go. */
	~UColumnView () override;

	UColumnList* getColumnList () const { return columns; }
	void setColumnList (UColumnList* list);
	UView* getFollowView () const { return followView; }
	void setFont (const UFont& newFont) { font = newFont; }
	const UFont& getFont () const { return font; }
	void setBackground (const UBrush& brush);
	/** The column under the local point, null outside the view. */
	UColumn* columnAt (const UPoint& where) const;
	UColumn* getResizeColumn () const { return resizeColumn; }
	UColumn* getPressColumn () const { return pressColumn; }

	//--- CmObject and UView
	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;

	/** Sorts by the pressed column or drags it to another place. */
	virtual void onColumnClick (const UPoint& where);

	/** Draws one header cell (raised frame, sort mark, title or skin
	 * bitmap) into the port. */
	virtual void drawCell (UDrawPort& port, const URect& cell, UColumn* column);

private:
	UView* followView = nullptr; ///< counted
	UColumn* resizeColumn = nullptr;
	UColumn* pressColumn = nullptr;
	UColumnList* columns = nullptr; ///< counted
	UFont font;
	uint8 viewFlags = 0;
	UBrush background;

	void repaint ();
	void resizeDrag (const UPoint& where);
	void moveDrag (const UPoint& where, UColumn* column);
	void applyWidth (UColumn* column, int32 width);
	bool waitForDrag (const UPoint& start);
	void followResized ();
	int32 buildContextMenu (FMessage* message);
	int32 selectMenu (FMessage* message);
	static void drawDragImage (UDrawPort& port, class USprite& sprite);
	friend struct ColumnViewActiveWindow;
};
