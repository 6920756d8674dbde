// Tables and lists: UMatrixDef is the model of a table (content, drawing of
// the cells, editing, selection kept elsewhere, drag and drop); UMatrixView
// is the scroll view that owns the row count, the row heights (a UScale),
// the columns (a UColumnList), the selection (one bit a row) and the
// options, and that scrolls one child, the UMatrixClient (umatrixclient.h),
// which draws the rows and turns mouse and keys into selection and editing.
// An optional column header (UColumnView) sits above the client.
//
// The seam for tables: derive from UMatrixDef and override what the table
// needs; every cell is drawn by drawCell and every click reaches cellClicked
// and editCell. Columns are addressed by their number in the column list
// (not their position) unless an operation says "column position"; rows
// count from 0; cell rectangles are in the client's coordinates.
//
// Other parts of the program name a few matrix operations differently; the
// aliases selectRow, isRowSelected and findCellAt of UMatrixView map them
// onto select, isSelected and cellAtPoint, here and nowhere else.
//
// Main thread only.
#pragma once

#include "core/bitset.h"
#include "ui/graphics/ucolor.h"
#include "ui/views/uscrollview.h"

#include <string>

class UColumnList;
class UDragPack;
class UDrawPort;
class UMatrixClient;
class UMatrixView;
class UScale;
class UValue;
struct UKeyCode;

class UMatrixDef : public CmObject
{
public:
	DECLARE_CMCLASS (UMatrixDef, CmObject)

	UMatrixDef () = default;
	/** A copy shows in no view. */
	UMatrixDef (const UMatrixDef& other) : CmObject (other) {}
	~UMatrixDef () override = default;

	/** The client is attached for the first time in its life. */
	virtual bool firstAttached () { return true; }
	/** Draws one visible cell; the base draws nothing. */
	virtual void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) {}
	/** After the focus cell was drawn; true: the mark is drawn here. */
	virtual bool drawFocus (UDrawPort& port, const URect& cell, int32 column, int32 row) { return false; }
	/** A selected row's background; true: painted here. */
	virtual bool drawSelection (UDrawPort& port, const URect& rowRect, int32 row) { return false; }
	/** A click (byKeyboard false) or keyboard cell navigation (true) asks to
	 * edit; true: an edit started or the click was consumed. Row -1 with an
	 * empty rectangle for a click beside all cells. */
	virtual bool editCell (const URect& cell, int32 column, int32 row, bool byKeyboard) { return false; }
	virtual bool canFocusCell (int32 column, int32 row) { return true; }
	/** A mouse-down on a cell (inside) or beside all cells (-1, -1, false);
	 * keyboard moves of the focus row report (row, -1, false). */
	virtual bool cellClicked (int32 row, int32 column, bool inside) { return true; }
	/** The width of the text in the view's scheme font 11 (bold when asked);
	 * 0 without a view. */
	virtual int32 getTextWidth (const char16* text, bool bold);
	/** Whether the text (getTextWidth, not bold) is wider than the column
	 * less the margins its cells leave (both sides together): what a cell
	 * cuts is given whole as its tip. False without the column. */
	bool cutsText (int32 column, const char16* text, int32 margins);
	/** Sets the colour table (setColor, setColorByName). */
	virtual void setupColors () {}
	virtual void rowSelected (int32 row) {}
	virtual void rowDeselected (int32 row) {}
	/** Asked instead of the view's bits with definitionSelection. */
	virtual bool isRowSelected (int32 row) { return false; }
	/** Keyboard navigation or a returning focus is about to select the row. */
	virtual void preselectRow (int32 row) {}
	/** Requests to a definition that keeps the selection itself; the view
	 * and the client never send them. */
	virtual bool selectAll () { return true; }
	virtual bool deselectAll () { return true; }
	/** With acceptDrops: 0 refused, 1 taken, 2 taken as a copy. */
	virtual int32 dragEntered (UDragPack* pack, int32 column, int32 row) { return 0; }
	virtual void dropped (UDragPack* pack, int32 column, int32 row) {}
	/** Before the client handles a key; true consumes it. */
	virtual bool handleKey (const UKeyCode& key) { return false; }
	/** Before the client handles a mouse-down no subview took. */
	virtual bool handleMouseDown (const UPoint& where) { return false; }
	/** A move over a cell of an enabled view; (-1, -1) on leaving. */
	virtual bool hoverCell (int32 column, int32 row) { return false; }
	/** Whether cells may have tips of their own (getCellTip). */
	virtual bool hasCellTips () const { return false; }
	/** The tip of the cell under the mouse (asked when the tip shows);
	 * false or an empty text leaves the client's own tip. */
	virtual bool getCellTip (int32 column, int32 row, String& text) { return false; }
	/** The row's text for type-ahead. */
	virtual bool getRowText (int32 row, String& text) { return false; }
	/** Drawing walks every row from 0 in order: beginDraw, per row its
	 * cells and nextRow (drawn or skipped), endDraw. */
	virtual void beginDraw () {}
	virtual void nextRow () {}
	virtual void endDraw () {}
	/** Not counted. */
	virtual void setView (UMatrixView* newView) { view = newView; }
	virtual void viewAttached (bool attached) {}
	virtual void focusChanged (bool focused) {}

	UMatrixView* getView () const { return view; }
	/** An entry of the client's colour table (opaque black without a view). */
	UColor getColor (int32 index) const;
	void setColor (int32 index, const UColor& color);
	/** From the named colour of the current scheme when it knows the name. */
	void setColorByName (int32 index, const char8* name);
	/** Binds the value to this definition with the tag and, without an
	 * editor, edits it in a text field over the cell grown by 3 pixels at
	 * the top and the bottom; installs the editor with the focus. The
	 * editor's reference is taken over. False without a view. */
	bool editValue (UValue* value, int32 tag, bool initial, const URect& cell, UView* editor = nullptr);
	/** While the button is held, an insertion bar (4 pixels high, with
	 * automatic scrolling) follows the mouse between the rows; target gets
	 * the row's new index. Whether it moved (Escape keeps it). */
	bool trackRowMove (int32 row, int32& target);

protected:
	UMatrixView* view = nullptr;
};

class UMatrixView : public UScrollView
{
public:
	DECLARE_CMCLASS (UMatrixView, UScrollView)

	/** Matrix bits of the 64-bit style word (beside the scroll view's). */
	static constexpr uint64 kVLines = 0x80000;                ///< "vlines"
	static constexpr uint64 kHLines = 0x100000;               ///< "hlines"
	static constexpr uint64 kSelect = 0x200000;               ///< "select"
	static constexpr uint64 kExclusive = 0x400000;            ///< "exclusive"
	static constexpr uint64 kSelectAlways = 0x800000;         ///< "selectAlways"
	static constexpr uint64 kDefinitionSelection = 0x1000000; ///< the definition keeps the selection
	static constexpr uint64 kClickSelectsOne = 0x2000000;
	static constexpr uint64 kCellFocus = 0x4000000;
	static constexpr uint64 kAcceptDrops = 0x8000000;
	static constexpr uint64 kClose = 0x10000000;              ///< "close"
	static constexpr uint64 kKeySelection = 0x20000000;       ///< "keyselection"
	static constexpr uint64 kEditMultiSelection = 0x40000000; ///< "editMultiSelection"
	static constexpr uint64 kDoubleLines = 0x80000000ull;
	static constexpr uint64 kShowFocusAlways = 0x100000000ull;
	static constexpr uint64 kFullHeightVLines = 0x200000000ull;
	static constexpr uint64 kExtLastCol = 0x400000000ull;     ///< "extLastCol"

	/** Options (the constructor's last argument). */
	enum Options : int32
	{
		kColorsFollowEnable = 0x1,
		kFillFocusCell = 0x2,
		kStripedRows = 0x4,
		kFillAboveLine = 0x8,
		kMarkSortedColumn = 0x10,
		kBoldSortedColumn = 0x20,
		kBoldSelection = 0x40,
		kBoldFirstColumn = 0x80,
		kToggleSelection = 0x100,
		kToggleClearsOthers = 0x200,
		kLeaveLeft = 0x400,
		kLeaveRight = 0x800,
		kEditSelectedOnly = 0x4000,
		kEditFirstColumnAlways = 0x8000,
		kKeepHorizontalScroll = 0x10000,
	};

	/** Indexes of the client's colour table. */
	enum Colors : int32
	{
		kBackColor = 0,
		kForeColor,
		kSelectColor,
		kSelectTextColor,
		kSortedTextColor,
		kLineColor1,
		kLineColor2,
		kFocusColor,
		kFocusColorOnSelect,
		kFocusColorUnfocused,
		kStripedRowColor,
		kColorCount
	};

	/** The change message of selection and row count changes (posted). */
	static constexpr int32 kSelectionChanged = 1;
	/** The most rows a drag image shows. */
	static constexpr int32 kMaxDragImageRows = 20;

	/** A null list makes one (flags 3) with one column 100 wide; a title
	 * height of -1 takes the scheme metric 15. The definition's reference
	 * is taken over; the list's is added to. */
	UMatrixView (const URect& size, uint64 style, UMatrixDef* definition, UColumnList* columns, int32 titleHeight,
	             int32 options);
	/** For the class registry: an empty matrix. */
	UMatrixView ();
	/** Own references to the definition's copy, the column list and the
	 * row scale, and a client of its own; no selection. */
	UMatrixView (const UMatrixView& other);
	~UMatrixView () override;

	virtual int16 getColumnCount () const;
	virtual void setRowCount (int32 count);
	virtual int32 getRowCount () const { return rowCount; }
	/** The words drawn dimmed in an empty matrix ("No user attributes");
	 * none by default. */
	void setEmptyText (const char16* text) { emptyText = text ? text : u""; }
	const std::u16string& getEmptyText () const { return emptyText; }
	/** The keyboard focus on the table: a frame one pixel outside the
	 * view, drawn on the parent with the scheme's focus pen
	 * (UScheme::focusPen). Without it Tab onto a table of rows (Settings'
	 * port matrix, the start view's recent list, whose focus cell is a
	 * faint mark on the selected row) moved the focus where nothing
	 * showed. */
	void drawFocusFrame ();
	/** Redraws where the focus frame lies (the frame grown by 2 pixels, on
	 * the parent), so it comes and goes with the focus. */
	void invalidateFocusFrame ();
	virtual void setRowHeight (int32 height);
	virtual int32 getRowHeight () const;
	virtual bool isSelected (int32 row) const;
	virtual void select (int32 row);
	virtual void deselect (int32 row);
	virtual void selectAll ();
	virtual void deselectAll ();
	virtual void makeCellVisible (int32 columnPosition, int32 row);
	/** -1 redraws the visible client; other rows outside the range are
	 * ignored. */
	virtual void invalidateRow (int32 row);
	/** Column 0 of each selected row (at most 20); null when none is
	 * selected. The caller's reference. */
	virtual UBitmap* createDragImage ();
	virtual UScale* getRowScale () const { return rowScale; }
	virtual void setRowScale (UScale* scale);
	virtual void setDefinition (UMatrixDef* definition);
	virtual void computeClientRect (URect& r) const;

	//--- Aliases of other parts of the program
	void selectRow (int32 row) { select (row); }
	bool isRowSelected (int32 row) const { return isSelected (row); }
	bool findCellAt (const UPoint& where, int32& column, int32& row) { return cellAtPoint (where, column, row); }

	//--- Plain operations
	UMatrixDef* getDefinition () const { return definition; }
	UColumnList* getColumns () const { return columns; }
	UMatrixClient* getClient () const { return matrixClient; }
	const BitSet& getSelection () const { return selection; }
	int32 getOptions () const { return options; }
	bool hasOption (int32 bits) const { return (options & bits) != 0; }
	bool isTracking () const { return tracking; }
	void setTracking (bool on) { tracking = on; }
	int32 getFocusRow () const;
	void setFocusRowAndAnchor (int32 row);
	void setFocusRowIfDefinitionSelects (int32 row);
	int32 getFocusColumn () const;
	void setFocusColumn (int32 column);
	int32 getSelectColumn () const { return selectColumn; }
	void setSelectColumn (int32 column) { selectColumn = column; }
	int32 getFirstSelectedRow () const;
	int32 countSelected () const;
	UView* getCellEditor () const;
	void setCellEditor (UView* editor, bool takeFocus);
	bool getCellRect (int32 columnPosition, int32 row, URect& r) const;
	/** A point in the view's client coordinates; false outside all cells. */
	bool cellAtPoint (const UPoint& where, int32& column, int32& row);
	/** Opens a text field with the text over the cell (scheme font 11, the
	 * client's background), its value aimed at the target with the tag. */
	void editText (const URect& cell, const char16* text, CmObject* target, int32 tag, const UPoint& textOffset);
	/** The visible width of the client: the container's width. */
	int32 getVisibleClientWidth () const;
	/** Scrolls to the first row. */
	void scrollToTop ();

	//--- UView and CmObject
	void updateFrom (CmObject* sender, int32 message) override;
	void clientSizeChanged (const URect& oldClient) override;
	void setName (const char16* text) override;
	void setEnabled (bool state) override;

private:
	UScale* rowScale = nullptr;
	int32 rowCount = 0;
	bool tracking = false;
	int32 selectColumn = -1;
	UMatrixDef* definition = nullptr;
	UColumnList* columns = nullptr;
	BitSet selection;
	int32 options = 0;
	UMatrixClient* matrixClient = nullptr; ///< the scrolled view, held by the container
	std::u16string emptyText;

	void build (UMatrixDef* newDefinition);
	void applyClientRect ();
	void resizeColumnsToView (const URect& oldClient);
	void postSelectionChange ();
};
