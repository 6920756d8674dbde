/*
 * Lets a plug-in show a table: a value created by class ID forwards its calls to a matrix
 * definition, which reads and writes cells by row number and column name through a data source.
 * Clicks and finished edits go from the view through the definition to the source, and the row is
 * redrawn once the source accepts. Selection changes go the other way, from the view through the
 * definition into the value, which then notifies its target. The value holds a counted reference
 * to the definition, while the definition's pointer back is uncounted and may be null. Without a
 * view, only the row count is remembered for later.
 */
#include "ui/controls/umatrixvalue.h"

#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/archiveobjects.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "values/ustringvalue.h"

#include <cstdio>
#include <cstring>

DEFINE_FCLASS (UPlugColDef, &CmObject::metaClass, 0);
DEFINE_FCLASS (UPlugMatrixDef, &UMatrixDef::metaClass, 0);
DEFINE_UVALUE_CLASS (UMatrixValue, &UIntValue::metaClass, 0);

namespace
{

// Plug-ins create matrix values by this class ID and get the value face.
MetaClass matrixValueByID (
    nullptr, [] () -> FUnknown* { return static_cast<IValue2*> (new UMatrixValue); }, UMatrixValue::kClassID,
    nullptr, 0);

constexpr int32 kPlugMatrixDisabledText = 14; // scheme colour
constexpr int32 kPlugMatrixCheckFill = 28;    // scheme colour
constexpr int32 kPlugMatrixCheckFrame = 7;    // named-table colour
constexpr int32 kPlugMatrixCheckMark = 18;    // named-table colour
constexpr int32 kPlugMatrixSelectedMark = 3;  // matrix colour table
constexpr int32 kPlugMatrixMark = 4;          // matrix colour table
constexpr int32 kPlugMatrixBoxSize = 13;

} // namespace

//--- UPlugColDef -------------------------------------------------------------

UPlugColDef::UPlugColDef (const char8* name, int32 kind, int32 alignment, FUnknown* bitmap)
: name (name ? name : ""), kind (kind), alignment (alignment), bitmap (bitmap)
{
	if (bitmap)
		bitmap->addRef ();
}

// The copy shares the bitmap and takes its own reference, which balances the release in its
// destructor.
UPlugColDef::UPlugColDef (const UPlugColDef& other)
: CmObject (other), name (other.name), kind (other.kind), alignment (other.alignment), bitmap (other.bitmap)
{
	if (bitmap)
		bitmap->addRef ();
}

UPlugColDef::~UPlugColDef ()
{
	if (bitmap)
		bitmap->release ();
}

// Null when no bitmap was given or the object is not a UBitmap, so callers have to test the
// result.
UBitmap* UPlugColDef::getBitmap () const
{
	return FCast<UBitmap> (asCmObject (bitmap));
}

//--- UPlugMatrixDef ----------------------------------------------------------

UPlugMatrixDef::UPlugMatrixDef (UMatrixValue* value) : value (value), columns (0, 10)
{
	// addColumn hands over freshly created columns and nothing here deletes them, so the container
	// has to own them.
	columns.ownership = CmContainer::kOwns;
}

UPlugMatrixDef::UPlugMatrixDef (const UPlugMatrixDef& other)
: UMatrixDef (other), dataSource (other.dataSource), value (other.value), columns (other.columns),
  rowCount (other.rowCount)
{
	view = other.view;
	if (dataSource)
		dataSource->addRef ();
}

UPlugMatrixDef::~UPlugMatrixDef ()
{
	if (dataSource)
		dataSource->release ();
}

void UPlugMatrixDef::setDataSource (IMatrixDataSource* source)
{
	// The new source is referenced before the old one is released; otherwise setting the same
	// source again could destroy it in between. Null just drops the current source.
	if (source)
		source->addRef ();
	if (dataSource)
		dataSource->release ();
	dataSource = source;
}

// With a view attached its count is the valid one; the stored rowCount only answers while there is
// none.
int32 UPlugMatrixDef::getRowCount () const
{
	return view ? view->getRowCount () : rowCount;
}

void UPlugMatrixDef::setRowCount (int32 count)
{
	// An unchanged count still requests a redraw, so setting the same count again shows new cell
	// contents.
	if (count == getRowCount ())
	{
		if (view)
			view->invalidateRow (-1);
		return;
	}
	rowCount = count;
	if (view)
		view->setRowCount (count);
}

void UPlugMatrixDef::addColumn (const char8* name, int32 kind, int32 alignment, FUnknown* bitmap)
{
	columns.add (new UPlugColDef (name, kind, alignment, bitmap));
}

// Returns the first match when names repeat, and -1 for a null or unknown name.
int32 UPlugMatrixDef::findColumn (const char8* name) const
{
	if (!name)
		return -1;
	for (int32 i = 0; i < columns.count (); i++)
		if (UPlugColDef* column = getColumn (i))
			if (column->getName () == name)
				return i;
	return -1;
}

void UPlugMatrixDef::removeAllColumns ()
{
	columns.removeAll ();
}

// An index out of range gives null. Drawing, clicking and updateFrom rely on this instead of
// checking the column number themselves.
UPlugColDef* UPlugMatrixDef::getColumn (int32 index) const
{
	return index >= 0 && index < columns.count () ? FCast<UPlugColDef> (columns.at (index)) : nullptr;
}

// On false the text is left untouched: no source, no column name, or the source refused the cell.
bool UPlugMatrixDef::getCellText (int32 row, const char8* column, String& text) const
{
	if (!dataSource || !column)
		return false;
	// The data source writes into our buffer; whatever it writes is read
	// within the buffer, never past it.
	char16 buffer[kCellTextSize] = {};
	if (dataSource->getCellText (row, column, buffer, kCellTextSize) != kResultOk)
		return false;
	int32 length = 0;
	while (length < kCellTextSize && buffer[length])
		length++;
	text.assign (buffer, length, false);
	return true;
}

// The result tells whether the source delivered the cell, not whether something was painted. A row
// number is drawn but returns false; a cleared check mark paints nothing but returns true.
bool UPlugMatrixDef::drawPlugCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	UPlugColDef* col = getColumn (column);
	if (!dataSource || !view || !col)
		return false;
	UScheme* scheme = view->getScheme ();
	if (!scheme)
		scheme = UScheme::getDefault ();
	const bool enabled = !value || value->isEnabled ();
	UColor disabledColor = scheme ? scheme->getColor (kPlugMatrixDisabledText) : UColor ();
	// Text and row numbers take their colour from the port's font, so this has to come before the
	// first drawString. The check kinds get disabledColor as an argument instead.
	if (!enabled)
	{
		UFont font (port.getFont ());
		font.setColor (disabledColor);
		port.setFont (font);
	}
	switch (col->getKind ())
	{
	case UPlugColDef::kRowNumber: {
		char number[16];
		// Rows count from 0 but are shown from 1: row 0 reads "1".
		std::snprintf (number, sizeof number, "%d", int (row + 1));
		port.drawString (String (number).text16 (), cell, col->getAlignment (), 0);
		return false;
	}
	case UPlugColDef::kText: {
		String text;
		if (!getCellText (row, col->getName ().c_str (), text))
			return false;
		port.drawString (text.text16 (), cell, col->getAlignment (), 0);
		return true;
	}
	default: break;
	}
	// The kinds left all depend on one boolean per cell, so it is read once here, before the
	// second switch.
	bool state = false;
	if (dataSource->getCellState (row, col->getName ().c_str (), &state) != kResultOk)
		return false;
	switch (col->getKind ())
	{
	case UPlugColDef::kCheckBox:
		if (scheme)
			scheme->drawCheckBox (port, cell, state ? 1 : 0, UColor (kPlugMatrixCheckFrame), scheme->getColor (kPlugMatrixCheckFill),
			                      enabled ? UColor (kPlugMatrixCheckMark) : disabledColor, kPlugMatrixBoxSize);
		break;
	case UPlugColDef::kCheckMark:
		if (state && scheme)
			scheme->drawCheckMark (port, cell,
			                       enabled ? getColor (view->isSelected (row) ? kPlugMatrixSelectedMark : kPlugMatrixMark)
			                               : disabledColor);
		break;
	case UPlugColDef::kBitmap:
		if (UBitmap* bitmap = state ? col->getBitmap () : nullptr)
		{
			// Centres the bitmap: in a cell from 10 to 50, one 16 wide starts at 10 + 20 - 8 = 22.
			// One 60 wide starts at 0, left of the cell.
			const UPoint at (cell.left + (cell.right - cell.left) / 2 - bitmap->getWidth () / 2,
			                 cell.top + (cell.bottom - cell.top) / 2 - bitmap->getHeight () / 2);
			port.drawBitmapAt (bitmap, at, 0);
		}
		break;
	default: break;
	}
	return true;
}

void UPlugMatrixDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	drawPlugCell (port, cell, column, row);
}

// Returns true when the click belongs to the cell. A text cell opens its editor only with
// openEditor; otherwise the call merely tests the click. Any other kind except the row number
// flips its state at once.
bool UPlugMatrixDef::clickPlugCell (const URect& cell, int32 column, int32 row, bool openEditor)
{
	UPlugColDef* col = getColumn (column);
	if ((value && !value->isEnabled ()) || !dataSource || !col || !col->hasFlag (UPlugColDef::kEditable) ||
	    col->getKind () == UPlugColDef::kRowNumber)
		return false;
	UController* controller = UController::instance ();
	const bool doubleClick = controller && controller->isDoubleClick ();
	const char8* name = col->getName ().c_str ();
	if (col->getKind () == UPlugColDef::kText)
	{
		String text;
		if (!getCellText (row, name, text))
			return false;
		if (col->hasFlag (UPlugColDef::kDoubleClickOnly) && !doubleClick)
			return false;
		if (openEditor)
			openTextEditor (cell, column, row, text);
		return true;
	}
	bool state = false;
	if (dataSource->getCellState (row, name, &state) != kResultOk)
		return false;
	if (col->hasFlag (UPlugColDef::kDoubleClickOnly) && !doubleClick)
		return false;
	// Only an accepted change redraws the row, but the click counts as handled even if the source
	// refuses.
	if (dataSource->setCellState (row, name, !state) == kResultOk && view)
		view->invalidateRow (row);
	return true;
}

// The cell has to be stored before editing starts, because updateFrom knows the edited cell only
// by editColumn and editRow.
void UPlugMatrixDef::openTextEditor (const URect& cell, int32 column, int32 row, const String& text)
{
	if (!view)
		return;
	editColumn = column;
	editRow = row;
	view->editText (cell, text.text16 (), this, 0, UPoint ());
}

// Row comes before column here, the reverse of clickPlugCell and editCell. State cells change
// during this call, while a text cell is only marked for editCell.
bool UPlugMatrixDef::cellClicked (int32 row, int32 column, bool inside)
{
	// Keyboard moves of the focus row report no cell.
	pendingEdit = false;
	if (!inside || !view)
		return false;
	URect cell;
	if (!view->getCellRect (column, row, cell))
		return false;
	// The view closes any editor right after reporting the click and then
	// asks editCell: a text cell the click edits opens its editor there.
	UPlugColDef* col = getColumn (column);
	const bool handled = clickPlugCell (cell, column, row, false);
	if (handled && col && col->getKind () == UPlugColDef::kText)
	{
		pendingEdit = true;
		editColumn = column;
		editRow = row;
	}
	return handled;
}

bool UPlugMatrixDef::editCell (const URect& cell, int32 column, int32 row, bool byKeyboard)
{
	// The mark is good for one call and one cell: after a click on column 2, row 5, a request for
	// row 6 clears it and opens nothing unless it came from the keyboard.
	const bool clicked = pendingEdit && column == editColumn && row == editRow;
	pendingEdit = false;
	UPlugColDef* col = getColumn (column);
	if (!col || col->getKind () != UPlugColDef::kText || !dataSource || (value && !value->isEnabled ()))
		return false;
	// From the keyboard an editable text cell opens without the click rules.
	if (!clicked && !(byKeyboard && col->hasFlag (UPlugColDef::kEditable)))
		return false;
	String text;
	if (!getCellText (row, col->getName ().c_str (), text))
		return false;
	openTextEditor (cell, column, row, text);
	return true;
}

// Writes the edited text to the cell stored by openTextEditor. Senders that are not string values,
// and message 2, go to the base class instead.
void UPlugMatrixDef::updateFrom (CmObject* sender, int32 message)
{
	auto* edited = FCast<UStringValue> (sender);
	UPlugColDef* col = getColumn (editColumn);
	if (!edited || !col || col->getKind () != UPlugColDef::kText || !dataSource || message == 2)
		return UMatrixDef::updateFrom (sender, message);
	if (dataSource->setCellText (editRow, col->getName ().c_str (), edited->getText ().text16 ()) == kResultOk &&
	    view)
		view->invalidateRow (editRow);
}

// Selecting and deselecting both end here, so the value receives the row that changed, not the
// selection. Selecting row 5 and then deselecting it reports 5 twice, and the target is notified
// each time.
void UPlugMatrixDef::selectionChanged (int32 row)
{
	if (!value)
		return;
	value->UIntValue::setValue (row);
	value->notifyTarget ();
}

void UPlugMatrixDef::rowSelected (int32 row)
{
	selectionChanged (row);
}

void UPlugMatrixDef::rowDeselected (int32 row)
{
	selectionChanged (row);
}

// A row count set before the view existed reaches the view here.
void UPlugMatrixDef::setView (UMatrixView* newView)
{
	UMatrixDef::setView (newView);
	if (newView)
		newView->setRowCount (rowCount);
}

//--- UMatrixValue ------------------------------------------------------------

UMatrixValue::UMatrixValue () : UIntValue (0, 1), definition (new UPlugMatrixDef (this)) {}

// The copy shares the definition, and with it the columns, source and view. The definition's back
// pointer stays as it is, so selection changes are not reported to the copy.
UMatrixValue::UMatrixValue (const UMatrixValue& other) : UIntValue (other), IMatrix (), definition (other.definition)
{
	definition->addRef ();
}

UMatrixValue::~UMatrixValue ()
{
	// A copied value can keep the definition alive longer than this one, so the back pointer is
	// cleared before it dangles. With a null value the definition counts as enabled and reports no
	// selection.
	if (definition->value == this)
		definition->value = nullptr;
	definition->release ();
}

tresult UMatrixValue::queryInterface (const TUID _iid, void** obj)
{
	if (IMatrix::iid.equals (_iid))
	{
		// The caller receives a counted reference. The cast matters because IMatrix is a further
		// base class, whose address can differ from that of the object.
		addRef ();
		*obj = static_cast<IMatrix*> (this);
		return kResultOk;
	}
	return UIntValue::queryInterface (_iid, obj);
}

bool UMatrixValue::getCellText (int32 row, const char8* column, String& text) const
{
	return definition->getCellText (row, column, text);
}

// Writes straight to the source without redrawing; refreshRow does that separately.
bool UMatrixValue::setCellText (int32 row, const char8* column, const char16* text)
{
	IMatrixDataSource* source = definition->getDataSource ();
	return source && column && text && source->setCellText (row, column, text) == kResultOk;
}

// False means either a cleared state or a failed read; the two cannot be told apart here.
bool UMatrixValue::getCellState (int32 row, const char8* column) const
{
	IMatrixDataSource* source = definition->getDataSource ();
	bool state = false;
	return source && column && source->getCellState (row, column, &state) == kResultOk && state;
}

bool UMatrixValue::setCellState (int32 row, const char8* column, bool state)
{
	IMatrixDataSource* source = definition->getDataSource ();
	return source && column && source->setCellState (row, column, state) == kResultOk;
}

// Asks the view rather than returning the number stored by selectionChanged. Without a view this
// gives 0, where getFirstSelectedRow gives -1.
int32 UMatrixValue::getValue ()
{
	UMatrixView* view = definition->getView ();
	return view ? view->getFirstSelectedRow () : 0;
}

// The maximum is the last row index: 10 rows give 9, an empty table gives -1. setMax reverses
// this, so 9 sets 10 rows.
int32 UMatrixValue::getMax ()
{
	return definition->getRowCount () - 1;
}

void UMatrixValue::setMax (int32 m)
{
	definition->setRowCount (m + 1);
}

void UMatrixValue::setEnabled (bool enabled)
{
	// Compared before the base call, which may already change what isEnabled returns. Cells are
	// drawn differently when disabled, so a change redraws the whole view.
	const bool changed = enabled != isEnabled ();
	UIntValue::setEnabled (enabled);
	if (changed)
		if (UMatrixView* view = definition->getView ())
			view->invalidate ();
}

tresult UMatrixValue::setDataSource (IMatrixDataSource* source)
{
	definition->setDataSource (source);
	return kResultOk;
}

tresult UMatrixValue::setRowCount (int32 count)
{
	definition->setRowCount (count);
	return kResultOk;
}

tresult UMatrixValue::refreshRow (int32 row)
{
	if (UMatrixView* view = definition->getView ())
		view->invalidateRow (row);
	return kResultOk;
}

// Row -1 selects everything. Without a view the request is dropped, not kept for later, yet the
// result is still kResultOk; deselectRow works the same way.
tresult UMatrixValue::selectRow (int32 row)
{
	if (UMatrixView* view = definition->getView ())
		row == -1 ? view->selectAll () : view->select (row);
	return kResultOk;
}

tresult UMatrixValue::deselectRow (int32 row)
{
	if (UMatrixView* view = definition->getView ())
		row == -1 ? view->deselectAll () : view->deselect (row);
	return kResultOk;
}

int32 UMatrixValue::getRowCount ()
{
	return definition->getRowCount ();
}

bool UMatrixValue::isRowSelected (int32 row)
{
	UMatrixView* view = definition->getView ();
	return view && view->isSelected (row);
}

int32 UMatrixValue::getFirstSelectedRow ()
{
	UMatrixView* view = definition->getView ();
	return view ? view->getFirstSelectedRow () : -1;
}

tresult UMatrixValue::showCell (const char8* column, int32 row)
{
	if (UMatrixView* view = definition->getView ())
	{
		// An unknown or null column name falls back to column 0, so the row is still brought into
		// view.
		const int32 index = definition->findColumn (column);
		view->makeCellVisible (index < 0 ? 0 : index, row);
	}
	return kResultOk;
}
