// The tree viewer base: the engine the tree viewer (framework/tree/gtreeviewer.h)
// stands on. A GViewer over a GTree (framework/tree/gtree.h) that owns the
// row model (which entries are rows, in which order, at which height), the
// focus entry, the selection operations (its selection is a GTreeSelection,
// framework/tree/gtreeselection.h), the reaction to tree changes, the
// content size inside its scroll view and scrolling to rows. Everything
// about an entry (text, icon, columns, editing, removal, pasting) is asked
// of the tree's informer (framework/tree/gtreeinformer.h).
//
// Rows are found by walking the row iterator every time: nothing caches row
// indices, so the rows are always those of the tree as it is. Tree changes
// arrive as deferred notifications: the viewer handles them in one pass
// (focus and selection checked against the tree, then the content size).
//
// In-place editing (a text edit or an informer's control over a row) and the
// Edit and Navigate commands ("Interpret" and "CanInterpret"; every change
// of the tree goes through the informer first, then through undoable tree
// commands) are part of the base.
//
// Main thread only.
#pragma once

#include "framework/edit/gviewer.h"
#include "framework/tree/gtreeinformer.h"
#include "ui/controls/ukeyselector.h"

#include <vector>

class GAction;
class GActionProcessorBase;
class GTree;
class GTreeEntry;
class GTreeIterator;
class GTreeSelection;
class UColumnList;
class UColor;
class UControl;
class UDrawPort;
class UFont;

/** Shows the wait cursor while it lives (when asked to): the tree viewers
 * around building and sorting children. */
class GTreeWaitCursor
{
public:
	explicit GTreeWaitCursor (bool show = true);
	~GTreeWaitCursor ();
	GTreeWaitCursor (const GTreeWaitCursor&) = delete;
	GTreeWaitCursor& operator= (const GTreeWaitCursor&) = delete;

private:
	bool shown;
};

/** The rows a type-ahead search walks. */
using GTreeKeyRows = std::vector<GTreeEntry*>;

/** The address of a row: its index among the displayed rows, its entry's
 * depth as the row iterator counts it (0 for the root), and the entry. */
struct RowPosition
{
	int32 row = -1;
	int32 depth = 0;
	GTreeEntry* entry = nullptr;

	RowPosition () = default;
	explicit RowPosition (GTreeEntry* entry) : entry (entry) {}
	explicit RowPosition (int32 row) : row (row) {}
};

class GTreeViewerBase : public GViewer, public IKeySelector, public ITreeViewerFace
{
public:
	DECLARE_ABSTRACT_CMCLASS (GTreeViewerBase, GViewer)

	enum Flags : int32
	{
		kShowLeaves = 0x1,
		kHideRoot = 0x2,
		kAllExpanded = 0x8,
		kMultiSelect = 0x10,
		kNoIcons = 0x20,
		kColumnLines = 0x40,
		kRowLines = 0x80,
		kLastColumnLine = 0x100,
		kRubberSelect = 0x200,
		kOpenAction = 0x400,
		kTypeAhead = 0x800,
		kEndTracking = 0x1000,
		kWholeRow = 0x2000,
		kTransparent = 0x4000,
		kHoverReports = 0x8000,
		kDropOnRowOnly = 0x10000,
		kNoTreeLines = 0x20000,
		kFocusFrameAlways = 0x40000,
		kCopyDrags = 0x80000,
		kKeepSelection = 0x100000,
		kFullWidthSelection = 0x200000,
		kFixedColumns = 0x400000,
		kMovingEditor = 0x1000000,
	};
	/** Creation flag 0x1 hides leaves (it clears kShowLeaves). */
	static constexpr int32 kCreateHideLeaves = 0x1;
	/** Edit modes. */
	static constexpr int32 kCellEdit = -1;
	static constexpr int32 kRenameEdit = -1000;
	/** The geometry defaults. */
	static constexpr int32 kIndent = 20;
	static constexpr int32 kRowHeight = 16;
	static constexpr int32 kMargin = 6;
	static constexpr int32 kIconWidth = 20;

	/** The creation flags with the bits of the style words set
	 * ("transparent", "hideLeaves", "hideRoot", "multiSelect",
	 * "rubberSelect"); words not present leave their bits. */
	static int32 parseStyleWords (const char8* text, int32 creationFlags);

	/** Takes a reference on the informer, joins its viewers and follows its
	 * tree; the informer fills the column list (kept only when it does). */
	GTreeViewerBase (const URect& rect, GTreeInformer* informer, bool folderColumns);
	/** Its own references on the informer, column list and a key selector of
	 * its own; no focus, no editor. */
	GTreeViewerBase (const GTreeViewerBase& other);
	~GTreeViewerBase () override;

	//--- The row operations, in slot order
	virtual void focusEntry (GTreeEntry* entry, bool collapseOthers, bool scroll, bool select);
	virtual GTreeEntry* getDropTarget () = 0;
	virtual void selectAll (bool all);
	virtual void invertSelection ();
	/** By the entry, or by the row when the entry is null. */
	virtual void invalidateEntryRow (GTreeEntry* entry, int32 row);
	/** Return on the focus entry. */
	virtual bool openFocusEntry () = 0;
	virtual void computeContentRect (URect& rect) = 0;
	virtual bool selectParent () = 0;
	/** Type-ahead starts at the focus row (row 0 without one); rows gets the
	 * rows shown now (the caller's, deleted by selectKeyItem). */
	virtual bool getFirstKeyItem (int32& index, GTreeKeyRows*& rows, String& text);
	/** The next row, wrapping to row 0 after the last. */
	virtual bool getNextKeyItem (int32& index, GTreeKeyRows* rows, String& text);
	/** Focuses and selects the row (index >= 0); deletes rows. */
	virtual void selectKeyItem (int32 index, GTreeKeyRows* rows);
	virtual void invalidateEntry (GTreeEntry* entry);
	/** On row 0; the caller deletes it. None here. */
	virtual GTreeIterator* newRowIterator () { return nullptr; }
	/** The clickable label rectangle of a located row. */
	virtual bool getRowRect (const RowPosition& position, URect& rect) = 0;
	virtual int32 countRows ();
	virtual int32 rowToY (int32 row) = 0;
	virtual int32 yToRow (int32 y) = 0;
	virtual void setFocusRow (const RowPosition& position, bool scroll, bool select);
	virtual void onLeftRightKey (bool left) {}
	virtual void onPlusMinusKey (bool plus) {}
	virtual void invalidateRow (const RowPosition& position) = 0;
	virtual void selectRow (const RowPosition& position, const URect& rect, bool exclusive) = 0;
	virtual void deselectRow (const RowPosition& position, const URect& rect) = 0;

	//--- Rows
	/** Fills row and depth from the entry, or entry and depth from the row;
	 * false when the walk ends first. */
	bool locateRow (RowPosition& position);
	int32 rowOfEntry (GTreeEntry* entry);
	bool getLocatedRowRect (RowPosition& position, URect& rect);
	/** The entry and row under the point (each filled only when asked). */
	bool entryAtPoint (const UPoint& where, GTreeEntry** entry, int32* row);
	bool hitRow (const UPoint& where, RowPosition& position);
	bool selectRowIndex (int32 row, bool select);
	void selectEntries (const std::vector<GTreeEntry*>& entries, bool scroll, bool replace);
	void expandAll (bool expand);
	/** Flushes the scroll view's deferred updates, then scrolls the row's
	 * band into view. */
	void scrollRowIntoView (int32 row);
	void revealEntry (GTreeEntry* entry, bool withChildren);
	void updateContentSize (bool recompute, bool countRows);
	/** "Entry Selected" ("Viewer", "Entry") to the window; nothing for null. */
	void postEntrySelected (GTreeEntry* entry);
	int32 getTreeColumnOffset () const;
	int32 getIconWidth () const { return (flags & kNoIcons) ? 0 : kIconWidth; }
	int32 getLevelX (int32 depth) const { return depth * indent + leftMargin + getTreeColumnOffset (); }

	//--- Settings
	GTreeInformer* getInformer () const { return informer; }
	GTree* getTree () const;
	GTreeSelection* getTreeSelection () const;
	GTreeEntry* getFocus () const { return focus; }
	int32 getFlags () const { return flags; }
	void setFlags (int32 value) { flags = value; }
	void setMargins (int32 left, int32 top)
	{
		leftMargin = left;
		topMargin = top;
	}
	void getMargins (int32& left, int32& top) const
	{
		left = leftMargin;
		top = topMargin;
	}
	int32 getRowHeight () const { return rowHeight; }
	int32 getIndent () const { return indent; }
	UColumnList* getColumnList () const { return columns; }
	void setColumnList (UColumnList* list);
	void setTypeAhead (bool on);
	UKeySelector* getKeySelector () const { return keySelector; }
	bool canRename () const { return informer && !(informer->getFlags () & GTreeInformer::kNoRename); }
	bool canRenameMultiple () const { return informer && !(informer->getFlags () & GTreeInformer::kNoRenameMultiple); }
	bool canDragEntries () const { return informer && !(informer->getFlags () & GTreeInformer::kNoDrag); }
	/** The row font of the informer. */
	UFont* getEntryFont () const;

	//--- In-place editing
	/** Closes the open control (committing unless its value is disabled)
	 * and opens the given one. */
	void setEditControl (UControl* control);
	/** An informer's own control over a cell. True. */
	bool openEditControl (UControl* control, const URect& rect, int32 mode);
	/** A text edit over the entry's name; true when one opened. */
	bool beginRename (GTreeEntry* entry, const URect& rowRect);
	bool renameEntry (GTreeEntry* entry);
	/** A new folder under the parent through an undoable insert, then its
	 * rename editor. */
	void createFolder (GTreeEntry* parent);
	/** Moves the editor: 0 previous column, 1 next column, 2 previous row,
	 * 3 next row, 4 and 5 stay. Stops after one full cycle when no cell can
	 * be edited. */
	void moveEditCell (int32 direction);
	UControl* getEditControl () const { return editControl; }
	GTreeEntry* getEditEntry () const { return editEntry; }
	int32 getEditMode () const { return editMode; }
	int32 getEditColumn () const { return editColumn; }

	//--- Commands
	int32 deleteSelection (GAction* action, bool canInterpret);
	/** The edit context's history, else the process-wide one; may be null. */
	GActionProcessorBase* getActionProcessor () const;

	//--- Mouse
	/** The selection-tracking loop of a press at the point: toggles with
	 * command or control, else selects (a shift range from the selection's
	 * first entry) and follows the pointer over rows until the release, a
	 * cancel, flag 0x1000 or stopSelectionTracking. True when it ended on
	 * another row than it started or was cancelled. */
	bool trackSelection (const UPoint& where, bool dragPending);
	/** Ends a running tracking loop after its current pass. */
	static void stopSelectionTracking ();
	/** The number of the visible column at x, -1 outside all columns. */
	int32 columnNumberAt (int32 x) const;
	/** A context click ("ContextMenu" while the press is the right button):
	 * the viewer takes the keyboard focus, and an unselected row under the
	 * point is selected by tracking (true: the menu then goes on to the
	 * enclosing views). False in every other case. */
	bool contextClick (const UPoint& where);

	//--- Drag and drop
	/** Drags the selection (pack options: copying by modifier with flag
	 * 0x80000) with the viewer's modifier rule and a picture of the selected
	 * labels drawn offscreen; the informer's drop target is cleared when the
	 * drag ends. */
	void startTreeDrag ();
	/** Whether the entry takes at least one of the objects: it has children
	 * or an object, and the informer accepts drops on its object (else on
	 * the entry) and one of the objects there. */
	virtual bool canDropOn (CmContainer& objects, GTreeEntry* entry, GTreeInformer* informer);
	/** Repaints the drop target's row without its highlight (the target
	 * itself stays), the pack's feedback hidden around it for a drag of
	 * this viewer's own. */
	void clearDropTarget (UDragPack* pack);
	/** The drop as a number: 0 nothing, 1 moved, 2 copied or inserted. */
	int32 dropOnTarget (const UPoint& where, UDragPack* pack);
	/** Tracks the row that would take the drop (the informer's drop
	 * target, shared by every viewer of the tree) and answers whether there
	 * is one; below or above the rows the root is the target when it
	 * accepts, and the answer is false. */
	bool acceptsDrop (const UPoint& where, UDragPack* pack) override;
	bool onDragLeave (const UPoint& where, UDragPack* pack) override;
	/** dropOnTarget; the number becomes the pack's drop result. */
	bool onDrop (const UPoint& where, UDragPack* pack) override;

	//--- Drawing
	/** The informer's background (not with flag 0x4000), the grid lines and
	 * the row backgrounds. */
	void drawViewerBackground (UDrawPort& port, const URect& area);
	/** The columns' vertical grid lines (flag 0x40, more than one column). */
	void drawColumnLines (UDrawPort& port, const URect& area);
	/** The full-width bars of selected rows (0x200000) and the row lines
	 * (0x80). */
	void drawRowBackgrounds (UDrawPort& port, const URect& area);
	/** One column of rows (column -1: no columns). None here. */
	virtual void drawTreeColumn (UDrawPort& port, const URect& columnRect, const URect& area, int32 column) {}
	/** Icon, label text with its selection or drop-target fill and the
	 * focus frame; the drawn width (icon and text). */
	int32 drawEntryLabel (UDrawPort& port, const URect& cell, GTreeEntry* entry, bool noHighlight, bool focusFrame);
	/** One row of a folder viewer at y: the full-width bar of a selected
	 * row, then each column's cell (the open editor's own, the label in the
	 * name column, the informer's cells elsewhere) with the focus cell's
	 * frame; without columns the label, the row's focus frame and the
	 * informer's cell right of the label. */
	void drawRow (UDrawPort& port, GTreeEntry* entry, int32 y, int32 right, bool noHighlight);
	/** The entry's icon in the 20-pixel cell at the point; false when none. */
	bool drawEntryIcon (UDrawPort& port, const UPoint& point, GTreeEntry* entry);
	/** The drawn folder symbol, open or closed. */
	void drawFolderIcon (UDrawPort& port, const UPoint& point, bool open);
	/** The informer's box bitmaps, else a disclosure mark in the box. */
	void drawExpandBox (UDrawPort& port, const UPoint& point, bool expanded);
	/** The box of the entry at the point: the scheme's sizes 17 and 18,
	 * centred in the icon cell and moved left by indent - 1. */
	URect getExpandBoxRect (const UPoint& point);
	/** 0 or 20: the object's or entry's icon, else 20 for entries with
	 * children; 0 with flag 0x20. */
	int32 getIconWidth (GTreeEntry* entry);
	/** The rows of an expanded entry's tree line: its shown children, the
	 * rows of their children, with lastOnly not those of the last one. */
	int32 countVisibleDescendants (GTreeEntry* entry, bool lastOnly);
	/** Whether the label or row being drawn is highlighted (for an
	 * informer's own cell drawing); false outside drawing. */
	static bool isDrawingHighlighted () { return drawingHighlighted; }

	//--- Keys
	/** The open action: a value with tag 1, on, to the window's dependency
	 * callback with code 1, as a button with tag 1 would. */
	void sendOpenAction ();

	//--- GViewer / UView
	/** Type-ahead, the arrows, "+" and "-", Home, End, the page keys,
	 * Return and Enter, Escape (closes a popup window); other keys go to
	 * the informer with the focus entry. */
	bool onKeyDown (const UKeyCode& key) override;
	int32 handleMessage (FMessage* message) override;
	void updateFrom (CmObject* sender, int32 message) override;
	GSelection* createSelectionList () override;
	bool attached (UView* newParent) override;
	void onFocusGained () override;
	void onFocusLost () override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseUp (const UPoint& where) override { return true; }
	bool onMouseMove (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	bool getSelectionRect (GSelection* selection, URect& out) override;

	//--- IKeySelector (type-ahead; the cookie is the row iterator)
	bool getCurrentKeyEntry (int32& index, void*& cookie, String& text) override;
	bool getNextKeyEntry (int32& index, void* cookie, String& text) override;
	void selectKeyEntry (int32 index, void* cookie) override;

	//--- ITreeViewerFace
	CmContainer* getSelectedEntries () override;
	UWindow* getViewerWindow () override { return getWindow (); }

protected:
	int32 indent = kIndent;
	int32 rowHeight = kRowHeight;
	GTreeInformer* informer = nullptr; ///< counted
	int32 flags = 0;
	UColumnList* columns = nullptr;    ///< counted, followed
	GTreeEntry* focus = nullptr;
	UControl* editControl = nullptr;   ///< counted, followed
	GTreeEntry* editEntry = nullptr;
	int32 editColumn = 0;
	int32 editorRow = -1;
	URect* editRect = nullptr;
	int32 editMode = kCellEdit;
	UKeySelector* keySelector = nullptr; ///< owned
	int32 leftMargin = kMargin;
	int32 topMargin = kMargin;
	int32 constrainDragModifiers = 0;
	int32 copyDragModifiers = 2;
	URect cellRect; ///< the rectangle of an informer's own control

	/** Delivers every deferred change now (tree changes arrive deferred). */
	static void flushTreeChanges ();
	/** The display name of a row's entry. */
	void keyItemText (GTreeKeyRows& rows, int32 index, String& text);
	/** An entry's refresh reaches its row: the content size after a rebuild
	 * of children the informer built, the row repainted (the whole view when
	 * a re-sort moved it or its built children were rebuilt). */
	void repaintChangedEntry (GTreeEntry* entry, int32 code);
	/** The tree walk of a tree change: focus and selection checked. */
	void checkAgainstTree ();
	void commitRename ();
	/** The "ResetEditControl" handling. */
	int32 resetEditControl (FMessage* message);
	/** Edit and Navigate commands; -2 when the message is none of them. */
	int32 interpretCommand (GAction* action, bool canInterpret);
	int32 copySelection (bool canInterpret);
	int32 pasteObjects (GAction* action, bool canInterpret);
	/** The name column's horizontal extent narrows the rectangle. */
	void narrowToNameColumn (URect& rect) const;
	/** The column's horizontal extent narrows the rectangle. */
	void narrowToColumn (URect& rect, int32 column) const;
	static bool drawingHighlighted;
	/** A colour of the informer's style. */
	const UColor& styleColor (int32 index) const;
	/** Set by stopSelectionTracking, cleared when tracking starts. */
	static bool trackingStopped;
	/** The first pass of a shift press: rows from the anchor to the current
	 * one at the start depth (any with the informer's multi-parent flag)
	 * selected, noting in before those that were; all others deselected. */
	void selectShiftRange (int32 anchor, int32 current, int32 startDepth, std::vector<bool>& before);
	/** A later pass: the pointer moved from previous to current. */
	void followPointer (int32 anchor, int32 previous, int32 current, int32 startDepth, const std::vector<bool>& before);
	/** The row becomes the focus and only selected row unless it already is
	 * the focus; false when there is no such row. */
	bool focusOnlyRow (int32 row);
	/** Up, Down, PgUp and PgDown (with shift or command in a multi-selection
	 * viewer). */
	bool moveByKey (uint8 virtualKey, uint8 modifiers);
	/** Shift with a movement key: grows or shrinks the range at its lead. */
	void extendByKey (uint8 virtualKey, int32 rows);
	/** One step of moveEditCell: whether a cell opened. */
	bool tryEditCell (int32 row, int32 column);
	/** What a drag carries: this viewer's selected objects (else entries)
	 * for its own drag, a dragged selection's, else every CmObject of the
	 * pack from the last to the first (borrowed). */
	void collectDraggedObjects (UDragPack* pack, CmContainer& objects);
	/** The drop of this viewer's own entries: moved (or handed to the
	 * informer as a copy) under the target. */
	int32 dropOwnEntries (UDragPack* pack, GTreeEntry* target);
	/** The drop of other objects: inserted under the target. */
	int32 dropForeignObjects (UDragPack* pack, GTreeEntry* target);
};
