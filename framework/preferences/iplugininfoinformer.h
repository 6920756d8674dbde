// What a plug-in information list (GPluginsView, gpluginsview.h) asks of
// its owner: instance counts and names, a refresh, columns of its own
// (numbered from 0 here; the list's own columns come first), their cells,
// order and clicks, a view beside the list's "Update" button, and
// attributes of its own for the list's export.
//
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "core/ftypes.h"

#include <vector>

class FComponentDescription;
class UColor;
class UColumnList;
class UDrawPort;
class UMatrixView;
class UView;
class URect;

/** What a plug-in list asks of its owner. */
class IPlugInfoInformer
{
public:
	virtual int32 countInstances (const FComponentDescription* description) = 0;
	/** The names of the instances (appended). */
	virtual void collectInstances (const FComponentDescription* description, std::vector<String>& names) = 0;
	/** The "Update" button, after the registry rescanned its modules. */
	virtual void refresh () = 0;
	/** Columns of its own, appended after the view's (detailed views only). */
	virtual void addColumns (UColumnList& columns) {}
	/** A cell of its own columns (column from 0). */
	virtual void drawCell (UDrawPort& port, const URect& cell, const FComponentDescription* description,
	                       int32 column, UMatrixView* view)
	{
	}
	/** A click on a cell of its own columns; true redraws the cell. */
	virtual bool cellClicked (UView* view, const FComponentDescription* description, int32 column, bool flag)
	{
		return false;
	}
	/** A background for the cell (any column), or null for the default. */
	virtual const UColor* getCellColor (const FComponentDescription* description, int32 column) { return nullptr; }
	/** A view shown beside the "Update" button (the caller's reference), or null. */
	virtual UView* getHeaderView () { return nullptr; }
	/** Attributes of its own for the component's element of an export. */
	virtual void writeExportAttributes (String& out, const FComponentDescription* description) {}
	/** The order by one of its columns; 0 leaves it to the view (names). */
	virtual int32 compare (const FComponentDescription* a, const FComponentDescription* b, int32 column,
	                       bool descending)
	{
		return 0;
	}
	virtual void nameClicked (const FComponentDescription* description, UView* view) {}
	/** The text a cell of its own columns shows (its tip when the column
	 * cuts it); false for a cell without text. */
	virtual bool getCellText (const FComponentDescription* description, int32 column, String& text) { return false; }

protected:
	virtual ~IPlugInfoInformer () = default;
};

