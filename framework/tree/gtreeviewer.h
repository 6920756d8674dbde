// The tree viewer: a GTree as indented rows (framework/tree/gtreeviewerbase.h),
// one per entry reached through expanded entries. It adds the row geometry,
// the current entry (the focus when it can have children, else its nearest
// ancestor; it carries the opened mark), expanding and collapsing, the
// selection rules of a tree (one parent at a time unless the informer allows
// more) and its reactions to changes of entries. Main thread only.
#pragma once

#include "framework/tree/gtreeviewerbase.h"

#include <functional>
#include <unordered_map>

class GTreeViewer : public GTreeViewerBase
{
public:
	DECLARE_CMCLASS (GTreeViewer, GTreeViewerBase)

	/** Creation flags: the base flags, except 0x1 hides leaves, 0x4 is the
	 * tree view's column header (not kept), 0x800 switches type-ahead on;
	 * without 0x20000 tree lines are drawn only when icons are off. */
	GTreeViewer (const URect& rect = URect (), GTreeInformer* informer = nullptr, int32 creationFlags = 0);
	GTreeViewer (const GTreeViewer& other);

	GTreeEntry* getCurrentEntry () const { return current; }
	/** Makes the entry current, expanded to, focused and the only selected
	 * one; without keepExpanded the old current one's ancestors collapse. */
	void setCurrentEntry (GTreeEntry* entry, bool keepExpanded);
	/** Selects every entry the predicate accepts (their ancestors
	 * expanded); false when none. */
	bool selectMatching (const std::function<bool (GTreeEntry*)>& predicate, bool collapseFirst);
	/** Expands or collapses the row's entry when the point is in its box;
	 * true whenever it is. */
	bool clickExpandBox (const UPoint& where, const RowPosition& position);
	bool clickExpandBoxAt (const UPoint& where);
	bool isInExpandBox (const UPoint& where);
	/** Refused with kAllExpanded or on the root. */
	bool toggleFocusExpanded ();
	/** Whether the entry has children to show (folders only with hidden
	 * leaves). */
	bool isExpandable (GTreeEntry* entry);

	//--- GTreeViewerBase
	GTreeEntry* getDropTarget () override;
	GTreeIterator* newRowIterator () override;
	bool getRowRect (const RowPosition& position, URect& rect) override;
	void computeContentRect (URect& rect) override;
	bool selectParent () override;
	int32 rowToY (int32 row) override { return row * rowHeight + topMargin; }
	int32 yToRow (int32 y) override;
	void invalidateRow (const RowPosition& position) override;
	void selectRow (const RowPosition& position, const URect& rect, bool exclusive) override;
	void deselectRow (const RowPosition& position, const URect& rect) override;
	void focusEntry (GTreeEntry* entry, bool collapseOthers, bool scroll, bool select) override;
	void selectAll (bool all) override;
	bool openFocusEntry () override;
	void onLeftRightKey (bool left) override;
	void onPlusMinusKey (bool plus) override;

	/** An open editor's click first; then shift and command tracking,
	 * empty space (clears focus and selection unless flag 0x100000), expand
	 * boxes, tracking, the open action, renaming a selected entry and the
	 * informer's cell editors. */
	bool onMouseDown (const UPoint& where) override;
	/** Background, grid lines, full-width bars, then each column's rows;
	 * then the subviews (an open editor). */
	void draw (const URect& area) override;
	void drawTreeColumn (UDrawPort& port, const URect& columnRect, const URect& area, int32 column) override;

	void updateFrom (CmObject* sender, int32 message) override;
	/** With fixed columns, or where the informer tips its cells. */
	bool hasTooltip () const override;
	/** The informer's tip of the cell under the mouse, else the view's. */
	void getTooltip (String& text) const override;

protected:
	GTreeEntry* current = nullptr;

	/** A measured label: the name it was measured for and its width. */
	struct LabelWidth
	{
		String name;
		int32 width = -1;
	};
	/** The widths measured by the content passes, by entry; an entry whose
	 * name changed is measured again (measuring text is what a pass over
	 * many rows would spend its time on). The font they were measured
	 * with. */
	std::unordered_map<const GTreeEntry*, LabelWidth> labelWidths;
	const UFont* labelFont = nullptr;

	/** The expand box of a row (grown by 2 and moved by the column offset). */
	URect expandBoxRect (const RowPosition& position) const;
	int32 textWidth (GTreeEntry* entry);
	/** The width of the name, measured once while it stays the same. */
	int32 cachedTextWidth (GTreeEntry* entry, const char16* name);
	/** The entry becomes current with the opened mark; the old one loses it. */
	void makeCurrent (GTreeEntry* entry);
	void expandAncestors (GTreeEntry* entry);
	void collapseAncestors (GTreeEntry* entry);
	/** The refresh of one entry (rebuild marks, redraw codes). */
	void entryChanged (GTreeEntry* entry, int32 code);
};
