/*
 * Translates a popup selector's calls into rows of a borrowed tree view: a point becomes a row, a
 * row is highlighted in the viewer, and the current entry becomes a row again. Without a tree
 * these calls find and change nothing.
 */
#include "framework/tree/gtreeviewpopupselector.h"

#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewerbase.h"

GTreeViewPopupSelector::GTreeViewPopupSelector (GTreeViewBase* tree, UView* owner)
: UPopupSelector (tree, owner), tree (tree)
{
}

bool GTreeViewPopupSelector::hitTest (const UPoint& where, int32& row, int32& column)
{
	GTreeEntry* entry = nullptr;
	int32 atRow = -1;
	if (!tree || !tree->entryAt (where, &entry, &atRow) || !entry || atRow < 0)
		return false;
	row = atRow;
	return true;
}

void GTreeViewPopupSelector::setHighlight (int32 row, int32 column, bool on)
{
	if (GTreeViewerBase* viewer = tree ? tree->getViewer () : nullptr)
		viewer->selectRowIndex (row, on);
}

bool GTreeViewPopupSelector::getSelection (int32& row, int32& column)
{
	GTreeViewerBase* viewer = tree ? tree->getViewer () : nullptr;
	GTreeEntry* current = tree ? tree->getCurrentEntry () : nullptr;
	// Written on failure too: row is then -1, whereas hitTest leaves it alone.
	row = viewer && current ? viewer->rowOfEntry (current) : -1;
	return row >= 0;
}

bool GTreeViewPopupSelector::handleClick (const UPoint& where)
{
	GTreeEntry* entry = nullptr;
	if (!tree || !tree->entryAt (where, &entry, nullptr) || !entry)
		return false;
	return tree->clickExpandBoxAt (where);
}
