/*
 * Turns a port value's menu into a popup table and writes the tag of the chosen item back to the
 * value. popupTable builds the menu, makeTable sizes the table from it, the selector runs the
 * popup, and the definition draws the cells. They all flatten the same menu into its leaves, so a
 * row number is an index into that list. The menu must therefore stay built from before makeTable
 * until the chosen row has been looked up.
 */
#include "editors/devices/pportselection.h"

#include "core/fstring.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportregistry.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ucontrol.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"

#include <algorithm>
#include <vector>

namespace
{

/** The table's own list style (a vertical scroll bar when it does not fit). */
constexpr uint64 kPortTableStyle = 0x20000010;
constexpr uint64 kPortTableScrollStyle = 0x20000012;
/** At most this many rows show at once; more scroll. */
constexpr int32 kPortTableRows = 16;

/** The scheme font 11 of tables, bold when asked. */
UFont portTableFont (bool bold)
{
	UScheme* scheme = UScheme::getCurrent ();
	UFont font (scheme ? scheme->getFont (11) : UFont ());
	if (bold)
		font.addStyle (UFont::kBold);
	return font;
}

/** The leaves of the menu, in order. */
std::vector<UMenuItem*> portTableItems (UMenu* menu)
{
	std::vector<UMenuItem*> items;
	UMenuValue::collectLeaves (menu, items);
	return items;
}

} // namespace

void PPortSelectionDef::makeColumns (const PPortValue& value, UColumnList& columns)
{
	const std::vector<UMenuItem*> items = portTableItems (value.getMenu ());
	const UFont bold = portTableFont (true);
	const UFont plain = portTableFont (false);
	UScheme* scheme = UScheme::getCurrent ();
	const int32 rowHeight = scheme ? scheme->getSize (7) : 16;
	int32 titles = 0;
	int32 summaries = 0;
	String summary;
	for (UMenuItem* item : items)
	{
		if (item->isSeparator ())
			continue;
		// Titles are measured in bold because the current port's row is drawn bold, and any row
		// can be the current one.
		titles = std::max (titles, bold.getStringWidth (String (item->getTitle ()).text16 ()));
		// Tag 0 stands for no port, so the registry is not asked.
		PPort* port = item->getTag () != 0 ? PPortRegistry::instance ()->findPortByNumber (item->getTag ()) : nullptr;
		if (PPortValue::getConnectionSummary (port, summary))
			summaries = std::max (summaries, plain.getStringWidth (summary.text16 ()) + 10);
	}
	// Besides the title there is room for the check mark's square, as wide as a row is high, and
	// 10 more. With rows 16 high, a title of 120 gives 146, while one of 60 gives 86 and is raised
	// to 100.
	columns.addColumn (std::max (100, titles + rowHeight + 10), nullptr);
	if (summaries > 0)
		columns.addColumn (summaries, nullptr);
}

IPtr<UMatrixView> PPortSelectionDef::makeTable (PPortValue& value)
{
	auto columns = IPtr<UColumnList>::adopt (new UColumnList);
	makeColumns (value, *columns);
	const int32 count = static_cast<int32> (portTableItems (value.getMenu ()).size ());
	UScheme* scheme = UScheme::getCurrent ();
	const int32 rowHeight = scheme ? scheme->getSize (7) : 16;
	int32 width = 0;
	for (int32 i = 0; i < columns->count (); i++)
		width += columns->columnAt (i)->getWidth ();
	// Separators count as rows here. With 20 items, 16 rows show and the scroll bar's width is
	// added; with 5 items, 5 rows show and no bar is needed.
	const bool scrolls = count > kPortTableRows;
	const int32 shownRows = std::min (count, kPortTableRows);
	if (scrolls)
		width += scheme ? scheme->getSize (6) : 16;
	auto* definition = new PPortSelectionDef (&value);
	auto table = IPtr<UMatrixView>::adopt (new UMatrixView (URect (0, 0, width, shownRows * rowHeight),
	                                                        scrolls ? kPortTableScrollStyle : kPortTableStyle, definition,
	                                                        columns.get (), 0, 0));
	// The rows and the table's own border around them: the scheme's size
	// 0 (its margin, 12 pixels in our skin) left an empty strip under the
	// last row ("Not Connected" alone in the MTC Input menu).
	const URect& client = table->getClientRect ();
	const URect& outer = table->getFrame ();
	// The difference between frame and client area is the border. Three rows of 16 with a border
	// of 4 in total make a frame 52 high, which leaves exactly 48 for the rows.
	table->setFrame (URect (0, 0, width + outer.getWidth () - client.getWidth (),
	                        shownRows * rowHeight + outer.getHeight () - client.getHeight ()),
	                 false);
	table->setRowHeight (rowHeight);
	// setView gives the table its row count from the menu, so it comes before the initial row is
	// selected.
	definition->setView (table.get ());
	table->select (value.getInitialRow ());
	return table;
}

void PPortSelectionDef::popupTable (PPortValue& value, const UPoint& where, UControl* control)
{
	value.buildMenu ();
	// Clears the menu on every way out, including the early return. It is declared before the
	// table, so the table is destroyed first and never outlives the menu its definition reads.
	struct Clear
	{
		PPortValue& value;
		~Clear () { value.clearMenu (); }
	} clear {value};
	IPtr<UMatrixView> table = makeTable (value);
	PPortPopupSelector selector (table.get (), control);
	int32 row = -1;
	int32 column = 0;
	auto* definition = FCast<PPortSelectionDef> (table->getDefinition ());
	// A cancelled popup, a row outside the table or a separator leaves the value unchanged.
	if (!selector.popup (Point (where.x, where.y), row, column) || row < 0 || !definition ||
	    definition->isSeparatorRow (row))
		return;
	const std::vector<UMenuItem*> items = portTableItems (value.getMenu ());
	if (row < static_cast<int32> (items.size ()))
		value.setValueAndNotify (items[(size_t)row]->getTag ());
}

//------------------------------------------------------------------------
DEFINE_ABSTRACT_FCLASS (PPortSelectionDef, &UMatrixDef::metaClass, 0);

bool PPortSelectionDef::isSeparatorRow (int32 row) const
{
	const std::vector<UMenuItem*> items = portTableItems (value->getMenu ());
	// Rows outside the menu count as separators too, so callers need no range check of their own:
	// with 4 items, row 4 gives true.
	return row < 0 || row >= static_cast<int32> (items.size ()) || items[(size_t)row]->isSeparator ();
}

void PPortSelectionDef::setView (UMatrixView* newView)
{
	if (newView && value->getMenu ())
		newView->setRowCount (static_cast<int32> (portTableItems (value->getMenu ()).size ()));
	UMatrixDef::setView (newView);
}

void PPortSelectionDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	const std::vector<UMenuItem*> items = portTableItems (value->getMenu ());
	if (row < 0 || row >= static_cast<int32> (items.size ()))
		return;
	UMenuItem* item = items[(size_t)row];
	UColor ink;
	ink.setNamed (0);
	// Tested before the column, so each column's cell draws its own piece of the line. The pieces
	// reach one pixel past both sides of the cell and so join up.
	if (item->isSeparator ())
	{
		// The line in the scheme's frame grey, seen on the dark list.
		UColor line;
		line.setNamed (7);
		const int32 y = (cell.top + cell.bottom) / 2;
		port.setPen (UPen (line));
		port.moveTo (UPoint (cell.left - 1, y));
		port.lineTo (UPoint (cell.right + 1, y));
		return;
	}
	PPortRegistry* registry = PPortRegistry::instance ();
	PPort* shown = item->getTag () != 0 ? registry->findPortByNumber (item->getTag ()) : nullptr;
	PPort* current = value->getValue () != 0 ? registry->findPortByNumber (value->getValue ()) : nullptr;
	// Ports are compared, not tags. When the value is 0 both pointers are null on the row with tag
	// 0, and that row gets the check mark.
	const bool isCurrent = shown == current;
	if (column == 1)
	{
		String summary;
		if (PPortValue::getConnectionSummary (shown, summary))
		{
			port.setFont (portTableFont (false));
			port.drawString (summary.text16 (), cell, kTextLeft, 2);
		}
		return;
	}
	const int32 box = cell.getHeight ();
	if (isCurrent)
	{
		// The check mark: two strokes in the square at the left.
		port.setPen (UPen (ink, 2, true));
		// In a cell at 0, 0 that is 16 high the strokes run from (4, 8) to (7, 12) to (12, 4).
		port.moveTo (UPoint (cell.left + box / 4, cell.top + box / 2));
		port.lineTo (UPoint (cell.left + box / 2 - 1, cell.bottom - box / 4));
		port.lineTo (UPoint (cell.left + box - box / 4, cell.top + box / 4));
	}
	UFont font = portTableFont (isCurrent);
	if (shown && shown->isConnectedToHiddenPort ())
	{
		UColor dim;
		dim.setNamed (12);
		font.setColor (dim);
	}
	const UFont saved (port.getFont ());
	port.setFont (font);
	URect text (cell);
	// The square is left free on rows without a check mark as well, so all titles line up.
	text.left += box;
	port.drawString (String (item->getTitle ()).text16 (), text, kTextLeft, 0);
	port.setFont (saved);
}

bool PPortPopupSelector::hitTest (const UPoint& where, int32& row, int32& column)
{
	// The base finds the row first; a hit on a separator is then reported as a miss. With any
	// other kind of definition the base's answer stands.
	if (!UMatrixPopupSelector::hitTest (where, row, column))
		return false;
	auto* definition = table ? FCast<PPortSelectionDef> (table->getDefinition ()) : nullptr;
	return !definition || !definition->isSeparatorRow (row);
}

ONE_TIME_STARTUP (installPortTablePopup, "PPortSelectionDef", 50)
{
	PPortValue::setTablePopup (PPortSelectionDef::popupTable);
	return true;
}

ONE_TIME_SHUTDOWN (removePortTablePopup, "PPortSelectionDef", 50)
{
	PPortValue::setTablePopup (nullptr);
	return true;
}
