// UMatrixClient: the view a matrix view scrolls. It draws the rows and
// cells through the definition, turns clicks, drags and keys into
// selection changes and focus-cell moves, opens and closes the in-place
// cell editor, serves type-ahead (IKeySelector), takes part in drag and
// drop and passes context menus and menu commands to the definition. It
// keeps the focus cell, the anchor row of range selections and the colour
// table.
//
// USelectAllNoneView: laid over a matrix view, it adds "Select All" and
// "Select None" to the matrix's context menu.
//
// Main thread only. The hand-over row of leaveLeft and leaveRight (the
// screen height of the focus row when a key leaves a matrix sideways) is one
// process-wide integer, consumed by the next matrix that gains the focus.
#pragma once

#include "ui/controls/ukeyselector.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"
#include "ui/views/uview.h"

class BitSet;
class UDrawPort;
class UKeySelector;
class UMatrixView;
class UWindow;

class UMatrixClient : public UView, public IKeySelector
{
public:
	DECLARE_CMCLASS (UMatrixClient, UView)

	/** The change message of a cell editor that does not close it. */
	static constexpr int32 kEditorKeepMessage = 11;

	/** Owner not counted; a key selector with keySelection. */
	UMatrixClient (UMatrixView* owner, const URect& size, bool keySelection);
	UMatrixClient () = default;
	/** The colours, focus cell and anchor; no owner, no editor. */
	UMatrixClient (const UMatrixClient& other);
	/** Closes the cell editor, releases the key selector and drops the
	 * messages still posted to it. */
	~UMatrixClient () override;

	virtual bool cellAt (const UPoint& where, int32& column, int32& row, URect& cell);
	virtual void invalidateRow (int32 row);

	//--- IKeySelector
	bool getCurrentKeyEntry (int32& index, void*& cookie, String& text) override;
	bool getNextKeyEntry (int32& index, void* cookie, String& text) override;
	void selectKeyEntry (int32 index, void* cookie) override;

	/** Closes an open editor first; release true resets the desktop's focus
	 * when the editor had it and flushes pending events. The new editor's
	 * reference is taken over. */
	void setCellEditor (UView* editor, bool takeFocus, bool release = true);
	UView* getCellEditor () const { return cellEditor; }
	bool isEditing () const { return editing; }
	void makeCellVisible (int32 columnPosition, int32 row);
	bool getCellRect (int32 columnPosition, int32 row, URect& r) const;

	UMatrixView* getOwner () const { return owner; }
	void setOwner (UMatrixView* view) { owner = view; }
	UKeySelector* getKeySelector () const { return keySelector; }
	int32 getFocusColumn () const { return focusColumn; }
	void setFocusColumn (int32 column) { focusColumn = column; }
	int32 getFocusRow () const { return focusRow; }
	void setFocusRow (int32 row) { focusRow = row; }
	int32 getAnchorRow () const { return anchorRow; }
	void setAnchorRow (int32 row) { anchorRow = row; }
	const UColor& getColor (int32 index) const;
	void setColor (int32 index, const UColor& color);
	int32 getDropAnswer () const { return dropAnswer; }
	/** Whether the colour is still its default (set by no one). */
	bool hasDefaultColor (int32 index) const;
	/** Offers the key to the client's handling (what key down does). */
	bool handleKey (const UKeyCode& key);

	/** The hand-over row shared by all matrices (-1 when empty). */
	static int32 getHandOverRow ();
	/** The program leaves it unset: no matrix of this edition hands rows over. */
	static void setHandOverRow (int32 screenY);

	//--- UView and CmObject
	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	/** Its own tip, or its definition may give the cells tips. */
	bool hasTooltip () const override;
	/** The tip of the cell under the mouse when the definition gives one
	 * (UMatrixDef::getCellTip), else its own. */
	void getTooltip (String& text) const override;
	bool onKeyDown (const UKeyCode& key) override;
	void onFocusGained () override;
	void onFocusLost () override;
	bool onDragEnter (const UPoint& where, UDragPack* pack) override;
	bool onDragOver (const UPoint& where, UDragPack* pack) override;
	bool onDragLeave (const UPoint& where, UDragPack* pack) override;
	bool onDrop (const UPoint& where, UDragPack* pack) override;
	void moved () override;
	bool detached (UView* oldParent) override;
	bool attached (UView* newParent) override;
	/** The table is framed while focused (UMatrixView::drawFocusFrame):
	 * a selected row, or the faint mark of a focus cell on it, does not
	 * tell where the keyboard focus is. */
	void drawFocus (bool focused) override;

private:
	UMatrixView* owner = nullptr;
	UView* cellEditor = nullptr;
	UKeySelector* keySelector = nullptr;
	int32 dropAnswer = 0;
	bool editing = false;
	bool wasAttached = false;
	int32 focusColumn = -1;
	int32 focusRow = -1;
	int32 anchorRow = -1;
	UColor colors[11];
	UFont lastFont;      ///< the font the cells were last drawn in
	int32 lastLook = -1; ///< its boldness and colour index; -1 at a draw's start
	uint16 ownColors = 0; ///< bit per colour set by someone

	void setupDefaultColors ();
	bool rowExtent (int32 row, int32& top, int32& bottom) const;
	bool walkColumns (int32 position, const UPoint* point, int32& column, URect& r) const;
	int32 visibleWidth () const;
	bool isExtendedLast (int32 visibleIndex) const;
	void closeWindow (bool ok);
	bool mouseSelect (const UPoint& where, int32 row, int32 column, bool wasSelected);
	void dragSelect (const UPoint& where, int32 row, bool shift);
	bool navigate (const UKeyCode& key);
	bool moveEditorCell (const UKeyCode& key);
	void stepCell (const UKeyCode& key, int32& column, int32& row) const;
	bool rowSelectionKey (const UKeyCode& key);
	bool cellFocusKey (const UKeyCode& key);
	void selectNewRow (int32 row, bool shift);
	void giveBack ();
	int32 pageRows () const;
	int32 topRow () const;
	int32 visibleColumnPosition (int32 column) const;
	int32 visibleColumnNumber (int32 position) const;
	int32 countVisibleColumns () const;
	bool validFocusCell () const;
	void drawRowCells (UDrawPort& port, const URect& area, const URect& rowRect, int32 row, bool selected);
};

/** Collects the window's updates for the life of the scope, then puts the
 * window's collecting state back (applying what was collected when it was
 * not collecting before): many row changes, one redraw. */
class UMatrixUpdateBatch
{
public:
	explicit UMatrixUpdateBatch (UView* view);
	~UMatrixUpdateBatch ();
	UMatrixUpdateBatch (const UMatrixUpdateBatch&) = delete;
	UMatrixUpdateBatch& operator= (const UMatrixUpdateBatch&) = delete;

private:
	UWindow* window;
	bool was = false;
};

class USelectAllNoneView : public UView
{
public:
	DECLARE_CMCLASS (USelectAllNoneView, UView)

	/** As large as the matrix view and following it on all sides; the bit
	 * set (borrowed) replaces the matrix's selection when given. */
	explicit USelectAllNoneView (UMatrixView* matrix = nullptr, BitSet* bits = nullptr);
	USelectAllNoneView (const USelectAllNoneView& other) = default;

	int32 handleMessage (FMessage* message) override;
	/** Clicks pass through to the matrix below. */
	bool hitTest (const UPoint& where) const override { return false; }

	static constexpr int32 kTagSelectAll = 0;
	static constexpr int32 kTagSelectNone = 1;

private:
	UMatrixView* matrix = nullptr;
	BitSet* bits = nullptr;
};
