/*
 * Draws together the table view and the base of its cell definitions: the view holds a column
 * list, a row scale and a client view, while the definition draws cells and hears about selection
 * and edits. Columns and scale report changes to the view, which recomputes the client's rectangle
 * from the visible column widths and the row heights and then repaints. Selection lives in one of
 * two places: the view's own bit set, or the definition when the style has kDefinitionSelection,
 * and the selection methods branch on that. The definition holds a plain pointer back to the view,
 * so the view sets it on taking a definition and clears it before letting go. Cell editors are
 * handed on to the client, and their values report to the target chosen by the caller.
 */
#include "ui/controls/umatrixview.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ucolumnview.h"
#include "ui/controls/umatrixclient.h"
#include "ui/controls/uscale.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/usprite.h"
#include "ui/app/ucontroller.h"
#include "values/ustringvalue.h"

#include <algorithm>

DEFINE_FCLASS (UMatrixDef, &CmObject::metaClass, 1);
// The view has two FUnknown bases: the factory hands out the FObject face.
MetaClass UMatrixView::metaClass (
    "UMatrixView", [] () -> FUnknown* { return static_cast<FObject*> (new UMatrixView); }, nullptr,
    &UScrollView::metaClass, 1);

namespace {

constexpr int32 kMatrixListFont = 11;
// This and the row height below are indexes into the scheme's size table, not pixels; the pixels
// come from matrixSchemeSize, with 0 for the bar and 16 for the row when there is no scheme.
constexpr int32 kMatrixScrollBarWidth = 6;
constexpr int32 kMatrixDefaultRowHeight = 7;
// Pixels, unlike the indexes above: the width of the single untitled column a view gets when it is
// built without a column list.
constexpr int32 kMatrixDefaultColumnWidth = 100;
constexpr int32 kMatrixInitialClientHeight = 100;

int32 matrixSchemeSize (const UView& view, int32 index, int32 fallback)
{
	UScheme* scheme = view.getScheme ();
	return scheme ? scheme->getSize (index) : fallback;
}


} // namespace

//------------------------------------------------------------------------
// UMatrixDef
//------------------------------------------------------------------------

int32 UMatrixDef::getTextWidth (const char16* text, bool bold)
{
	// Measured in the list font of the view's scheme, the same font the cell editors get, so a
	// definition without a view or scheme can only answer 0.
	if (!view || !text)
		return 0;
	UScheme* scheme = view->getScheme ();
	if (!scheme)
		return 0;
	UFont font (scheme->getFont (kMatrixListFont));
	if (bold)
		font.addStyle (UFont::kBold);
	return font.getStringWidth (text);
}

// Compares the regular-weight text width with the column width less the margins. In a column 40
// wide with margins of 6, a text of 34 still fits and one of 35 is cut. Null or empty text and an
// unknown column answer false.
bool UMatrixDef::cutsText (int32 column, const char16* text, int32 margins)
{
	UColumnList* columns = view ? view->getColumns () : nullptr;
	const UColumn* shown = columns ? columns->findColumn (column) : nullptr;
	return shown && text && text[0] && getTextWidth (text, false) > shown->getWidth () - margins;
}

// Colours are kept by the view's client, not by the definition, so a definition without a view
// answers a default colour.
UColor UMatrixDef::getColor (int32 index) const
{
	if (view && view->getClient ())
		return view->getClient ()->getColor (index);
	return UColor ();
}

// Without a view and client the colour is dropped, not remembered; set colours only once the
// definition is attached.
void UMatrixDef::setColor (int32 index, const UColor& color)
{
	if (view && view->getClient ())
		view->getClient ()->setColor (index, color);
}

// The name is looked up in the current scheme, not in the view's own. An unknown name leaves the
// present colour as it is.
void UMatrixDef::setColorByName (int32 index, const char8* name)
{
	UScheme* scheme = UDelegatingScheme::current ();
	UColor color;
	if (scheme && name && scheme->getNamedColor (name, color))
		setColor (index, color);
}

// Takes over the caller's reference on editor in every case: it is released here on failure and
// handed to the view on success. Without an editor a text editor is made for the value. The value
// itself is not released here.
bool UMatrixDef::editValue (UValue* value, int32 tag, bool initial, const URect& cell, UView* editor)
{
	if (!view || !value)
	{
		if (editor)
			editor->release ();
		return false;
	}
	// Changes of the value come back to this definition under the tag, so the target has to be in
	// place before the editor opens.
	value->setTarget (this, tag, false);
	if (!editor)
	{
		// The text editor is 3 pixels taller at each end than the cell, so a cell from 16 to 32
		// gets an editor from 13 to 35.
		URect r (cell);
		r.top -= 3;
		r.bottom += 3;
		// Any value edits as its text; its parser takes the typed text.
		auto* edit = new UTextEdit (r, 0, value, nullptr, -1);
		if (UScheme* scheme = view->getScheme ())
			edit->setFont (scheme->getFont (kMatrixListFont));
		editor = edit;
	}
	view->setCellEditor (editor, true);
	return true;
}

namespace {

constexpr int32 kMatrixInsertBarHeight = 4;

void matrixDrawInsertBar (UDrawPort& port, USprite& sprite)
{
	port.setBrush (UBrush (UColor (0xFF000000u)));
	port.drawRect (URect (0, 0, sprite.getSize ().getWidth (), sprite.getSize ().getHeight ()));
}

} // namespace

// Runs a modal drag of one row and returns only when the button is up or the drag is cancelled. It
// moves nothing itself: target gets the row's new index and the result says whether that differs
// from the old one, so the caller reorders its data. On every false answer target equals row.
bool UMatrixDef::trackRowMove (int32 row, int32& target)
{
	target = row;
	UMatrixClient* client = view ? view->getClient () : nullptr;
	UScale* scale = view ? view->getRowScale () : nullptr;
	UController* c = UController::instance ();
	const int32 count = view ? view->getRowCount () : 0;
	if (!client || !scale || !c || row < 0 || row >= count)
		return false;
	// The bar stands on the row boundary nearest to the mouse: 0 above the
	// first row, count below the last.
	auto boundaryAt = [&] (int32 y) {
		// Above the first row the lookup is skipped and the answer is boundary 0.
		if (y < 0)
			return 0;
		int32 index = 0;
		scale->findTab (y, index);
		if (index >= count)
			return count;
		int32 top = 0;
		scale->getTabStart (index, top);
		// The lower half of a row belongs to the boundary below it. For row 2 starting at 32 and
		// 16 high, y 39 gives boundary 2 and y 40 gives boundary 3.
		return y - top >= scale->getTabWidth (index) / 2 ? index + 1 : index;
	};
	auto boundaryTop = [&] (int32 boundary) {
		int32 top = 0;
		scale->getTabStart (boundary, top);
		return top;
	};
	// Starts on the row's own upper boundary, so a click without any movement yields no move.
	int32 insert = row;
	const int32 startTop = boundaryTop (row);
	const int32 half = kMatrixInsertBarHeight / 2;
	// The bar reaches 2 pixels to either side of the boundary; its position is the boundary
	// itself, so moveTo below takes plain boundary tops.
	USprite bar (client, URect (0, startTop - half, client->getWidth (), startTop + half), matrixDrawInsertBar,
	             UPoint (0, startTop), this);
	bar.show ();
	UScroller scroller;
	while (client->getMouseButtons () != 0 && c->trackStep ())
	{
		if (c->isUserCancelPending ())
		{
			// Back to the starting boundary, which makes the result below false.
			insert = row;
			break;
		}
		UPoint mouse;
		if (!client->getMousePosition (mouse))
			continue;
		if (scroller.prepare (client))
			scroller.scroll ();
		insert = boundaryAt (mouse.y);
		bar.moveTo (UPoint (0, boundaryTop (insert)));
	}
	bar.hide ();
	// Boundaries are counted with the row still in place, so one below it shifts up by one once
	// the row is taken out. Moving row 2 of 5 to boundary 5 gives target 4; boundaries 2 and 3
	// both give 2, which is no move; boundary 0 gives 0.
	target = insert > row ? insert - 1 : insert;
	return target != row;
}

//------------------------------------------------------------------------
// UMatrixView: construction
//------------------------------------------------------------------------

UMatrixView::UMatrixView (const URect& size, uint64 style, UMatrixDef* newDefinition, UColumnList* list,
                          int32 titleHeight, int32 options)
: UScrollView (size, style | ((style & kFullHeightVLines) ? uint64 (kVLines) : 0) | ((style & kTitle) ? uint64 (kMoveTitle) : 0),
               nullptr, titleHeight),
  columns (list),
  options (options)
{
	// The view holds its own reference on the list and the caller keeps his. The definition
	// differs: its reference passes to the view without a further one being added.
	if (columns)
		columns->addRef ();
	build (newDefinition);
}

// Starts without a definition, which is why the methods here test definition before using it;
// setDefinition can supply one later.
UMatrixView::UMatrixView () : UMatrixView (URect (0, 0, 100, 100), 0, nullptr, nullptr, 16, 0) {}

// Copies get their own clones of columns, definition and row scale, so changing one view leaves
// the other alone. The selected rows are not carried over.
UMatrixView::UMatrixView (const UMatrixView& other)
: UScrollView (other), selectColumn (other.selectColumn), options (other.options)
{
	columns = other.columns ? static_cast<UColumnList*> (other.columns->clone ()) : nullptr;
	UMatrixDef* copy = other.definition ? static_cast<UMatrixDef*> (other.definition->clone ()) : nullptr;
	build (copy);
	// setRowScale adds the view's own reference, and the temporary pointer drops the one from
	// clone. The scale goes in before the rows, so their height is computed with it.
	if (other.rowScale)
		setRowScale (IPtr<UScale>::adopt (static_cast<UScale*> (other.rowScale->clone ())).get ());
	setRowCount (other.rowCount);
}

// Shared by the constructors. The client has to exist before the definition is set, because a
// definition reaches its colours through the view's client.
void UMatrixView::build (UMatrixDef* newDefinition)
{
	if (!columns)
	{
		// The reference from new is the view's own, matching the one added for a list passed in,
		// so the destructor treats both alike.
		columns = new UColumnList (3);
		columns->addColumn (kMatrixDefaultColumnWidth, u"", -1, 0);
	}
	columns->addDependent (this);
	rowScale = new UScale (1, 0, 1);
	rowScale->setDefaultSize (matrixSchemeSize (*this, kMatrixDefaultRowHeight, 16));
	rowScale->addDependent (this);

	int32 width = getWidth () - ((style & kVScroll) ? matrixSchemeSize (*this, kMatrixScrollBarWidth, 0) : 0);
	width = std::max (width, columns->getVisibleWidth ());
	matrixClient = new UMatrixClient (this, URect (0, 0, width, kMatrixInitialClientHeight),
	                                  (style & kKeySelection) != 0);
	setClientView (matrixClient);
	// A matrix that can neither focus cells nor select rows has no use for the keyboard focus.
	if ((style & (kCellFocus | kSelect)) == 0)
		matrixClient->setWantsFocus (false);
	if ((style & kTitle) != 0)
	{
		auto* header = new UColumnView (URect (0, 0, getWidth (), getTitleHeight ()), columns, matrixClient);
		if ((style & kExtLastCol) != 0)
			header->setSizeMode (kAttachLeft | kAttachTop | kAttachRight);
		setTitleView (header);
	}
	applyClientRect ();
	setDefinition (newDefinition);
	// The first cell gets the focus only if the definition allows it, so this has to follow
	// setDefinition.
	if ((style & kCellFocus) != 0 && definition && definition->canFocusCell (0, 0))
	{
		matrixClient->setFocusColumn (0);
		matrixClient->setFocusRow (0);
	}
}

UMatrixView::~UMatrixView ()
{
	// Pending messages and deferred updates for this view are dropped first, so that none arrives
	// once it is gone.
	FMessenger::instance ()->removeMessages (static_cast<FObject*> (this));
	UpdateHandler::instance ()->cancelDeferred (static_cast<FObject*> (this));
	if (definition)
	{
		// A definition may outlive the view through other references, as one shared with a matrix
		// value does; clearing its pointer keeps it from calling a destroyed view.
		definition->setView (nullptr);
		definition->release ();
		definition = nullptr;
	}
	if (columns)
	{
		// The dependency goes before the reference: the list may live on elsewhere and must not
		// notify this view any more.
		columns->removeDependent (this);
		columns->release ();
		columns = nullptr;
	}
	if (rowScale)
	{
		rowScale->removeDependent (this);
		rowScale->release ();
		rowScale = nullptr;
	}
	// The client is not released here, so it can exist a little longer than this part of the view;
	// without an owner it cannot call back into it.
	if (matrixClient)
		matrixClient->setOwner (nullptr);
}

//------------------------------------------------------------------------
// Rows, geometry and scale
//------------------------------------------------------------------------

int16 UMatrixView::getColumnCount () const
{
	return columns ? int16 (columns->count ()) : 0;
}

int32 UMatrixView::getRowHeight () const
{
	return rowScale ? rowScale->getDefaultSize () : 0;
}

void UMatrixView::setRowHeight (int32 height)
{
	if (!rowScale)
		return;
	rowScale->setDefaultSize (height);
	applyClientRect ();
	if (matrixClient)
		matrixClient->invalidateVisible ();
}

// Adds a reference of its own, so the caller still has to release his. Null and the present scale
// are ignored.
void UMatrixView::setRowScale (UScale* scale)
{
	if (!scale || scale == rowScale)
		return;
	// The new scale is secured before the old one is released.
	scale->addRef ();
	if (rowScale)
	{
		rowScale->removeDependent (this);
		rowScale->release ();
	}
	rowScale = scale;
	rowScale->addDependent (this);
	applyClientRect ();
}

int32 UMatrixView::getVisibleClientWidth () const
{
	return getVisibleWidth ();
}

// The client is at least as large as the space left for it and grows with its content. With a view
// 100 high, rows of 16, a title of 16 and no horizontal bar, the rest is 100 - 16 - 16 = 68: 3
// rows need 48 and leave it at 68, 8 rows make it 128.
void UMatrixView::computeClientRect (URect& r) const
{
	URect current = matrixClient ? matrixClient->getFrame () : URect ();
	const int32 bar = matrixSchemeSize (*this, kMatrixScrollBarWidth, 0);
	int32 width = getWidth () - ((style & kVScroll) ? bar : 0);
	if (columns)
		width = std::max (width, columns->getVisibleWidth ());
	int32 rowsHeight = 0;
	// The start of the tab after the last row is the total height of the rows, even when their
	// heights differ.
	if (rowScale)
		rowScale->getTabStart (rowCount, rowsHeight);
	const int32 restHeight = getHeight () - getRowHeight () - ((style & kHScroll) ? bar : 0) -
	                         (((style & kTitle) != 0) ? getTitleHeight () : 0);
	const int32 height = std::max (rowsHeight, restHeight);
	// The left and top edges stay as they are, so a scrolled client keeps its position when its
	// size changes.
	r = URect (current.left, current.top, current.left + std::max (width, 0), current.top + std::max (height, 0));
}

void UMatrixView::applyClientRect ()
{
	if (!matrixClient)
		return;
	URect r;
	computeClientRect (r);
	if (r != matrixClient->getFrame ())
		matrixClient->setFrame (r, true);
	updateScrollBars ();
}

void UMatrixView::postSelectionChange ()
{
	postChange (kSelectionChanged);
}

// Keeps selection, focus and anchor within the new rows, then lays out again and announces a
// selection change, even if no selected row was touched. A negative count or the same count does
// nothing at all.
void UMatrixView::setRowCount (int32 count)
{
	if (count < 0 || count == rowCount)
		return;
	const int32 oldCount = rowCount;
	int32 toSelect = -1;
	const bool definitionSelects = (style & kDefinitionSelection) != 0;
	if (count > 0)
	{
		if (definitionSelects)
		{
			// When the definition keeps the selection, a matrix without a focus row takes the
			// first row the definition reports as selected.
			if (matrixClient && matrixClient->getFocusRow () < 0 && definition)
				for (int32 row = 0; row < count; row++)
					if (definition->isRowSelected (row))
					{
						matrixClient->setFocusRow (row);
						break;
					}
			if ((style & kSelectAlways) != 0 && oldCount == 0)
				toSelect = 0;
		}
		else if ((style & kSelectAlways) != 0)
		{
			if (oldCount == 0)
				toSelect = 0;
			else if (count < oldCount)
			{
				// Read before the selection is resized below, while it still covers the old rows.
				// With kSelectAlways and 5 rows of which only row 4 is selected, shrinking to 3
				// finds 4 >= 3 and selects row 2; had row 1 been selected too, it would stay and
				// nothing new would be chosen.
				const int32 lowest = selection.findFirst ();
				if (lowest < 0 || lowest >= count)
					toSelect = count - 1;
			}
		}
	}
	// Has to be set before select is called, which refuses rows at or beyond rowCount.
	rowCount = count;
	selection.setSize (uint32 (count));
	if (matrixClient)
	{
		if (matrixClient->getFocusRow () >= count)
			matrixClient->setFocusRow (count > 0 ? count - 1 : -1);
		if (matrixClient->getAnchorRow () >= count)
			matrixClient->setAnchorRow (-1);
	}
	if (toSelect >= 0)
	{
		// select moves the focus only when there is none, so it is cleared to make the focus
		// follow the new row.
		if (matrixClient)
			matrixClient->setFocusRow (-1);
		select (toSelect);
	}
	// Twice: a scroll bar that appears or goes changes the width.
	applyClientRect ();
	applyClientRect ();
	if (matrixClient)
		matrixClient->invalidateVisible ();
	postSelectionChange ();
}

//------------------------------------------------------------------------
// Selection
//------------------------------------------------------------------------

bool UMatrixView::isSelected (int32 row) const
{
	// The view's own selection answers false beyond the row count; the definition is asked about
	// any row from 0 up and has to cope with rows it does not have.
	if (row < 0)
		return false;
	if ((style & kDefinitionSelection) != 0)
		return definition && definition->isRowSelected (row);
	return row < rowCount && selection.test (uint32 (row));
}

// Adds the row to the selection, or replaces the selection when the style is kExclusive. Rows out
// of range are ignored.
void UMatrixView::select (int32 row)
{
	if (row < 0 || row >= rowCount)
		return;
	// This also clears the focus, so the new row receives it below. With row 1 selected, select
	// (4) first reports row 1 as deselected, then makes 4 the anchor, the focus and the only
	// selected row.
	if ((style & kExclusive) != 0)
		deselectAll ();
	if ((style & kDefinitionSelection) != 0)
	{
		if (definition)
			definition->rowSelected (row);
		if (matrixClient && matrixClient->getFocusRow () < 0)
			matrixClient->setFocusRow (row);
		// The definition owns this state, so the view neither repaints the row nor posts a
		// selection change here.
		return;
	}
	// Only the first row of a new selection becomes the anchor; the test must come before the
	// row's bit is set.
	if (selection.isEmpty () && matrixClient)
		matrixClient->setAnchorRow (row);
	selection.set (uint32 (row));
	if (definition)
		definition->rowSelected (row);
	if (matrixClient)
	{
		if (matrixClient->getFocusRow () < 0)
			matrixClient->setFocusRow (row);
		matrixClient->invalidateRow (row);
	}
	postSelectionChange ();
}

// The mirror of select: the definition is told in both modes, but only the view's own selection
// repaints the row and posts a change.
void UMatrixView::deselect (int32 row)
{
	if (row < 0)
		return;
	if ((style & kDefinitionSelection) != 0)
	{
		if (definition)
			definition->rowDeselected (row);
		return;
	}
	if (row >= rowCount)
		return;
	selection.clear (uint32 (row));
	// A focus on another row stays where it is.
	if (matrixClient && matrixClient->getFocusRow () == row)
		matrixClient->setFocusRow (-1);
	if (definition)
		definition->rowDeselected (row);
	if (matrixClient)
		matrixClient->invalidateRow (row);
	postSelectionChange ();
}

void UMatrixView::selectAll ()
{
	UMatrixUpdateBatch batch (this);
	for (int32 row = 0; row < rowCount; row++)
		if (!isSelected (row))
			select (row);
}

// Goes row by row through deselect rather than clearing the bits at once, so that the definition
// hears of each row and both kinds of selection work.
void UMatrixView::deselectAll ()
{
	{
		UMatrixUpdateBatch batch (this);
		for (int32 row = 0; row < rowCount; row++)
			if (isSelected (row))
				deselect (row);
	}
	if (matrixClient)
	{
		// The focus can stand on a row that was not selected, which the loop leaves alone; that
		// row is repainted to lose its focus mark.
		const int32 focus = matrixClient->getFocusRow ();
		matrixClient->setFocusRow (-1);
		if (focus >= 0)
			matrixClient->invalidateRow (focus);
	}
}

// Answers -1 when no row is selected. With kDefinitionSelection it asks the definition row by row,
// so the cost grows with the row count.
int32 UMatrixView::getFirstSelectedRow () const
{
	if ((style & kDefinitionSelection) != 0)
	{
		for (int32 row = 0; definition && row < rowCount; row++)
			if (definition->isRowSelected (row))
				return row;
		return -1;
	}
	const int32 first = selection.findFirst ();
	return first < rowCount ? first : -1;
}

int32 UMatrixView::countSelected () const
{
	if ((style & kDefinitionSelection) == 0)
		return selection.countSet ();
	int32 n = 0;
	for (int32 row = 0; definition && row < rowCount; row++)
		if (definition->isRowSelected (row))
			n++;
	return n;
}

int32 UMatrixView::getFocusRow () const
{
	return matrixClient ? matrixClient->getFocusRow () : -1;
}

// Sets focus and anchor together without changing which rows are selected.
void UMatrixView::setFocusRowAndAnchor (int32 row)
{
	if (!matrixClient)
		return;
	matrixClient->setFocusRow (row);
	matrixClient->setAnchorRow (row);
}

void UMatrixView::setFocusRowIfDefinitionSelects (int32 row)
{
	if (matrixClient && (style & kDefinitionSelection) != 0)
		matrixClient->setFocusRow (row);
}

int32 UMatrixView::getFocusColumn () const
{
	return matrixClient ? matrixClient->getFocusColumn () : -1;
}

void UMatrixView::setFocusColumn (int32 column)
{
	if (matrixClient)
		matrixClient->setFocusColumn (column);
}

//------------------------------------------------------------------------
// Cells, editors, definition
//------------------------------------------------------------------------

void UMatrixView::makeCellVisible (int32 columnPosition, int32 row)
{
	if (matrixClient)
		matrixClient->makeCellVisible (columnPosition, row);
}

// Row -1 stands for all visible rows; other rows out of range are ignored.
void UMatrixView::invalidateRow (int32 row)
{
	if (!matrixClient)
		return;
	if (row == -1)
		matrixClient->invalidateVisible ();
	else if (row >= 0 && row < rowCount)
		matrixClient->invalidateRow (row);
}

UView* UMatrixView::getCellEditor () const
{
	return matrixClient ? matrixClient->getCellEditor () : nullptr;
}

// Takes over the reference on editor; without a client to hand it to, it is released here.
void UMatrixView::setCellEditor (UView* editor, bool takeFocus)
{
	if (matrixClient)
		matrixClient->setCellEditor (editor, takeFocus);
	else if (editor)
		editor->release ();
}

bool UMatrixView::getCellRect (int32 columnPosition, int32 row, URect& r) const
{
	return matrixClient && matrixClient->getCellRect (columnPosition, row, r);
}

// The point is in the view's client coordinates and is converted on a copy, so where stays
// unchanged.
bool UMatrixView::cellAtPoint (const UPoint& where, int32& column, int32& row)
{
	if (!matrixClient)
		return false;
	UPoint p (where);
	UView* container = getContainer ();
	if (!container)
		return false;
	// View client -> container client -> matrix client.
	container->parentToClient (p);
	matrixClient->parentToClient (p);
	URect cell;
	return matrixClient->cellAt (p, column, row, cell);
}

// Takes over the caller's reference and releases the previous definition. Null keeps the present
// one, so a definition can be replaced but not removed this way.
void UMatrixView::setDefinition (UMatrixDef* newDefinition)
{
	if (!newDefinition || newDefinition == definition)
		return;
	if (definition)
	{
		// Detached before the release, since others may still hold the old definition.
		definition->setView (nullptr);
		definition->release ();
	}
	definition = newDefinition;
	definition->setView (this);
}

// Opens an editor on a plain text rather than on an existing value: the editor's value reports to
// target under tag. editValue is the counterpart for a value the caller already has.
void UMatrixView::editText (const URect& cell, const char16* text, CmObject* target, int32 tag,
                            const UPoint& textOffset)
{
	if (!matrixClient)
		return;
	auto* edit = new UTextEdit (cell, 0, text, nullptr, -1);
	if (UScheme* scheme = getScheme ())
		edit->setFont (scheme->getFont (kMatrixListFont));
	// The client's back colour makes the editor look like part of the table.
	edit->setBackgroundColor (UBrush (matrixClient->getColor (kBackColor)));
	edit->setTextOffset (textOffset);
	edit->getValue ()->setTarget (target, tag, false);
	matrixClient->setCellEditor (edit, true);
}

void UMatrixView::scrollToTop ()
{
	setVerticalPosition (0);
}

//------------------------------------------------------------------------
// Changes, size, name, enabling
//------------------------------------------------------------------------

void UMatrixView::updateFrom (CmObject* sender, int32 message)
{
	// Changes of the columns or the scale alter the layout and are handled here; whatever else
	// arrives goes to the base class and then to the definition.
	const bool fromColumns = sender && sender == static_cast<CmObject*> (columns);
	const bool fromScale = sender && sender == static_cast<CmObject*> (rowScale);
	if (!fromColumns && !fromScale)
	{
		UScrollView::updateFrom (sender, message);
		// The definition's own messages are not sent back to it.
		if (definition && sender != static_cast<CmObject*> (definition))
			definition->updateFrom (sender, message);
		return;
	}
	// A dying list or scale must not be asked for widths or heights any more.
	if (message == kDestroyed)
		return;
	// The definition hears about sorting and width changes before the layout below, so it can
	// adjust its rows first.
	if (fromColumns && definition &&
	    columns->hasFlag (UColumnList::kSortColumnChanged | UColumnList::kWidthChanged))
		definition->updateFrom (sender, message);
	UMatrixUpdateBatch batch (this);
	applyClientRect ();
	if (!matrixClient)
		return;
	if ((style & kTransparent) != 0)
		invalidateVisible ();
	else
		matrixClient->updateFrom (sender, message);
}

// Fits the columns to a new view width, and needs a title view to measure against. A stretch
// column takes the difference if there is one; otherwise the last visible column does, provided
// the style has kExtLastCol or only one column is visible. A change of height alone does nothing.
void UMatrixView::resizeColumnsToView (const URect& oldClient)
{
	UView* header = getTitleView ();
	if (!header || !columns || getWidth () == oldClient.getWidth ())
		return;
	const int32 bar = (style & kVScroll) ? matrixSchemeSize (*this, kMatrixScrollBarWidth, 0) : 0;
	if (columns->hasFlag (UColumnList::kHasStretch))
	{
		for (int32 i = 0; i < columns->countVisible (); i++)
		{
			UColumn* column = columns->getVisibleColumn (i);
			if (!column || (column->getFlags () & UColumn::kStretch) == 0)
				continue;
			const int32 available = getWidth () - bar;
			URect visible;
			const int32 headerWidth = header->getVisibleRect (visible) && visible.getWidth () < header->getWidth ()
			                              ? visible.getWidth ()
			                              : header->getWidth ();
			// With 300 available, a shown header width of 260 and a column of 80, the column
			// becomes 80 + 300 - 260 = 120. The minimum width limits shrinking.
			const int32 grown = column->getWidth () + available - headerWidth;
			columns->setColumnWidth (column->getNumber (), std::max (grown, column->getMinWidth ()));
			header->invalidate ();
			// Only the first stretch column takes the difference; a second one would add it again.
			break;
		}
		return;
	}
	if ((style & kExtLastCol) == 0 && columns->countVisible () != 1)
		return;
	URect visible;
	header->getVisibleRect (visible);
	// A header that is partly out of sight has columns wider than the view, so there is no gap for
	// the last column to fill.
	if (visible.getWidth () < header->getWidth ())
		return;
	const int32 difference = header->getWidth () - columns->getVisibleWidth ();
	UColumn* last = columns->getVisibleColumn (columns->countVisible () - 1);
	if (difference == 0 || !last || (last->getFlags () & UColumn::kFixedWidth) != 0)
		return;
	// With a header of 300 and columns of 260 in total, a last column of 100 becomes 140. The
	// column is found by its visible position but changed by its number.
	columns->setColumnWidth (last->getNumber (), std::max (last->getWidth () + difference, last->getMinWidth ()));
}

void UMatrixView::clientSizeChanged (const URect& oldClient)
{
	UScrollView::clientSizeChanged (oldClient);
	// Columns first: the client's width computed below depends on their visible width.
	resizeColumnsToView (oldClient);
	if (!matrixClient)
		return;
	URect r;
	computeClientRect (r);
	if (r == matrixClient->getFrame ())
		return;
	matrixClient->setFrame (r, true);
	updateScrollBars ();
	matrixClient->invalidateVisible ();
}

void UMatrixView::setName (const char16* text)
{
	UScrollView::setName (text);
	// With a single column the view's name doubles as the column title; null gives an empty title.
	if (getTitleView () && columns && columns->count () == 1)
	{
		columns->columnAt (0)->setTitle (ConstString (text ? text : u""));
		getTitleView ()->invalidate ();
	}
}

void UMatrixView::setEnabled (bool state)
{
	// Compared before and after, so the definition sets up its colours only when the state really
	// changed.
	const bool was = isEnabled ();
	UScrollView::setEnabled (state);
	if ((options & kColorsFollowEnable) != 0 && definition && was != isEnabled ())
		definition->setupColors ();
}

//------------------------------------------------------------------------
// Drag image
//------------------------------------------------------------------------

UBitmap* UMatrixView::createDragImage ()
{
	// Stacks the selected rows, from the top and at most kMaxDragImageRows of them, into one
	// bitmap. Null when nothing is selected, when there is no definition or when the bitmap cannot
	// be made; otherwise the caller owns the reference.
	const int32 selected = std::min (countSelected (), kMaxDragImageRows);
	const int32 rowHeight = getRowHeight ();
	if (selected <= 0 || rowHeight <= 0 || getWidth () <= 0 || !definition)
		return nullptr;
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (getWidth (), rowHeight * selected), 1));
	if (!bitmap->isValid ())
		return nullptr;
	// A plain view of the image's size stands in for the client: the port
	// draws into the bitmap through it.
	auto canvas = IPtr<UView>::adopt (new UView (URect (0, 0, getWidth (), rowHeight * selected)));
	{
		// The inner block ends the port and the offscreen before the bitmap is handed out.
		auto offscreen = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get (), canvas.get ()));
		UDrawPort port (canvas.get ());
		if (UScheme* scheme = getScheme ())
			port.setFont (scheme->getFont (kMatrixListFont));
		int32 y = 0;
		for (int32 row = 0; row < rowCount && y < rowHeight * selected; row++)
		{
			if (!isSelected (row))
				continue;
			// Each row is drawn as column 0 over the full view width. With rows of 16 and rows 2
			// and 5 selected, row 2 lands at 0 and row 5 at 16 in an image 32 high.
			definition->drawCell (port, URect (0, y, getWidth (), y + rowHeight), 0, row);
			y += rowHeight;
		}
	}
	return bitmap.detach ();
}

//------------------------------------------------------------------------
// Focus frame
//------------------------------------------------------------------------

void UMatrixView::drawFocusFrame ()
{
	UView* parent = getParent ();
	if (!parent || frame.getWidth () <= 2 || frame.getHeight () <= 2)
		return;
	// The ring lies one pixel outside the view's frame, so it has to be drawn through the parent.
	UDrawPort port (parent);
	port.setPen (UScheme::focusPen (getScheme ()));
	URect ring (frame);
	ring.inset (-1, -1);
	port.frameRect (ring);
}

void UMatrixView::invalidateFocusFrame ()
{
	UView* parent = getParent ();
	if (!parent || !isAttached ())
		return;
	URect ring (frame);
	// One pixel wider than the drawn ring, so its whole line is repainted.
	ring.inset (-2, -2);
	parent->invalidateRect (ring);
}
