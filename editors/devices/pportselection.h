// The table a port choice (PPortValue) shows as an option menu's popup
// list: one row per item of the value's built menu, the titles and beside
// them what each port is connected to now; separators cannot be chosen.
// The start-up hook "PPortSelectionDef" installs popupTable as the values'
// table popup (PPortValue::setTablePopup).
//
// Main thread only.
#pragma once

#include "editors/devices/pportvalue.h"

#include "ui/controls/umatrixview.h"
#include "ui/controls/upopupselector.h"

class UColumnList;

/** The table of a port choice: one row per item of the value's built menu. */
class PPortSelectionDef : public UMatrixDef
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPortSelectionDef, UMatrixDef)

	/** The value is borrowed: it outlives its popup. */
	explicit PPortSelectionDef (PPortValue* value) : value (value) {}

	/** A separator's line; the title (bold for the value's port, a check
	 * mark in front) or the connection summary. */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** The view counts the menu's items as rows. */
	void setView (UMatrixView* view) override;
	/** Whether the row's item is a separator. */
	bool isSeparatorRow (int32 row) const;

	/** The columns of the table over the value's built menu: the titles (at
	 * least 100 wide) and, when some port is connected, the summaries. */
	static void makeColumns (const PPortValue& value, UColumnList& columns);
	/** The table over the value's built menu at its popup's size: its rows
	 * (at most 16 shown, a scroll bar past them) and the table's border
	 * around them, nothing more. */
	static IPtr<UMatrixView> makeTable (PPortValue& value);
	/** The value's table at the screen point under the control (what
	 * PPortValue::popupSelector shows). */
	static void popupTable (PPortValue& value, const UPoint& where, UControl* control);

private:
	PPortValue* value;
};

/** Picks rows of a port table, never a separator. */
class PPortPopupSelector : public UMatrixPopupSelector
{
public:
	PPortPopupSelector (UMatrixView* table, UView* owner) : UMatrixPopupSelector (table, owner), table (table) {}
	bool hitTest (const UPoint& where, int32& row, int32& column) override;

private:
	UMatrixView* table;
};
