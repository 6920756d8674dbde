// A tree view shown by a popup selector (ui/controls/upopupselector.h): the
// visible row under the point is the cell, highlighting selects the row in
// the viewer, the viewer's current entry is the choice, and a click on an
// expansion box opens or closes that folder without ending the popup.
//
// Main thread only.
#pragma once

#include "ui/controls/upopupselector.h"

class GTreeViewBase;

class GTreeViewPopupSelector : public UPopupSelector
{
public:
	/** The tree view is borrowed, the owner counted; no message receiver. */
	GTreeViewPopupSelector (GTreeViewBase* tree, UView* owner);

	/** The visible row of an entry under the point (the column left as it
	 * is); false outside the client or below the last row. */
	bool hitTest (const UPoint& where, int32& row, int32& column) override;
	/** Selects (adding unless the viewer selects one row at a time) or
	 * deselects the row; nothing for a row without an entry. */
	void setHighlight (int32 row, int32 column, bool on) override;
	/** The visible row of the viewer's current entry; false when there is
	 * none or it is not visible. */
	bool getSelection (int32& row, int32& column) override;
	/** A click on a row's expansion box toggles it and is taken; any other
	 * click starts tracking. */
	bool handleClick (const UPoint& where) override;

private:
	GTreeViewBase* tree;
};
