// The folder viewer: the children of one folder entry of a GTree as flat
// rows, optionally in columns, like the right-hand pane of a file explorer
// (framework/tree/gtreeviewerbase.h). Linked to a tree viewer
// (framework/tree/gtreeviewer.h) it shows that viewer's current entry, so
// selecting a folder in the tree shows its contents; unlinked it shows the
// folder given to setFolder. Selected rows draw as full-width bars; the
// informer draws the cells of its own columns. Main thread only.
#pragma once

#include "framework/tree/gtreeviewerbase.h"

class GFolderViewer : public GTreeViewerBase
{
public:
	DECLARE_CMCLASS (GFolderViewer, GTreeViewerBase)

	/** Unlinked: shows the folder given to setFolder. */
	GFolderViewer (const URect& rect = URect (), GTreeInformer* informer = nullptr);
	/** Linked to the viewer (a reference, followed): its informer, and its
	 * current entry as the shown folder. */
	GFolderViewer (const URect& rect, GTreeViewerBase* linked);
	GFolderViewer (const GFolderViewer& other);
	~GFolderViewer () override;

	/** Shows another folder: selection emptied, the folder opened (its
	 * children built), its first child the focus, the informer's columns
	 * for it (the folder's children re-sorted when the list's sort key
	 * differs from the folder's), the content size; the viewer's
	 * dependents hear 1 (the title follows). */
	void setFolder (GTreeEntry* entry);
	/** The shown folder: the one last set (for a linked viewer, the linked
	 * viewer's current entry as last heard), or null. */
	GTreeEntry* getFolder () const { return ownFolder; }
	GTreeViewerBase* getLinkedViewer () const { return linked; }
	/** Selects the entry in the linked tree viewer (its collapsed parent
	 * expanded, the row scrolled into view), which shows it when it is a
	 * folder. Nothing when unlinked. */
	void revealInTree (GTreeEntry* entry);

	//--- GTreeViewerBase
	/** The informer's drop target unless it is the root, else the shown
	 * folder. */
	GTreeEntry* getDropTarget () override;
	bool selectParent () override;
	/** The shown folder's children through the informer's filter; none
	 * without a folder. */
	GTreeIterator* newRowIterator () override;
	int32 countRows () override;
	/** With columns the name column's extent from its left edge plus the
	 * margin; without, the icon and the label. */
	bool getRowRect (const RowPosition& position, URect& rect) override;
	/** Empty without a folder. */
	void computeContentRect (URect& rect) override;
	int32 rowToY (int32 row) override { return row * rowHeight; }
	int32 yToRow (int32 y) override;
	void invalidateRow (const RowPosition& position) override;
	void invalidateEntry (GTreeEntry* entry) override;
	void selectRow (const RowPosition& position, const URect& rect, bool exclusive) override;
	void deselectRow (const RowPosition& position, const URect& rect) override;
	/** The informer's cell editor, a rename in the name column, else a
	 * folder opened in the tree. */
	bool openFocusEntry () override;
	/** Moves the current cell's column, wrapping to the row above or below. */
	void onLeftRightKey (bool left) override;
	/** The full-width bands of the selected rows. */
	bool getSelectionRect (GSelection* selection, URect& out) override;

	//--- UView
	/** Tab and the vertical keys move an open cell editor; the rest as the
	 * base. */
	bool onKeyDown (const UKeyCode& key) override;
	/** Shift or command track; the click guard of a cell editor; a press on
	 * a draggable entry's icon (its whole row when renaming is off) drags;
	 * cell editors, renames and a double click opening a folder. */
	bool onMouseDown (const UPoint& where) override;
	/** Background, lines and bars, then the rows (drawRow), then the
	 * subviews. */
	void draw (const URect& area) override;
	bool setFrame (const URect& newFrame, bool invalidate) override;
	int32 handleMessage (FMessage* message) override;
	void updateFrom (CmObject* sender, int32 message) override;

protected:
	GTreeViewerBase* linked = nullptr; ///< counted, followed
	GTreeEntry* ownFolder = nullptr;

	void setupFolderViewer ();
	/** The refresh of one entry of the tree (rebuild marks, redraw codes). */
	void entryChanged (GTreeEntry* entry, int32 code);
	/** The column list reports a header click: the folder's children
	 * reversed or sorted by the new key. */
	void headerClicked ();
	/** The scroll value of the nearest scroll view puts the column into
	 * view; whether the visible width can hold it. */
	bool scrollColumnIntoView (int32 column);
};
