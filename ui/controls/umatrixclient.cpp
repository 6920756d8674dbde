/*
 * Draws the rows and cells of a matrix view and turns mouse, key, focus and drop events into
 * selection, a focus cell and an in-place editor. The client keeps the focus cell, the anchor row
 * and the open editor, while rows, columns, styles and the selection belong to owner, and cell
 * content and editing are left to owner's UMatrixDef. Clicks run through cellAt, mouseSelect and
 * dragSelect, keys through handleKey and navigate, and both change the selection by calls to
 * owner. A small guard groups window updates, and a helper view adds Select All and Select None to
 * a context menu.
 */
#include "ui/controls/umatrixclient.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/umatrixview.h"
#include "ui/controls/uscale.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "components/applicationservices.h"
#include "values/uintvalue.h"

#include <algorithm>
#include <memory>
#include <vector>

DEFINE_FCLASS (UMatrixClient, &UView::metaClass, 1);
DEFINE_FCLASS (USelectAllNoneView, &UView::metaClass, 1);

namespace {

constexpr int32 kMatrixClientListFont = 11;
constexpr int32 kMatrixClientScrollBar = 6;
constexpr int32 kMatrixClientInactiveText = 21; // the scheme's colour of inactive labels
constexpr int32 kMatrixClientFocusNamedColor = 19;
constexpr uint16 kMatrixClientFocusAlpha = 0x3200;
// Shortest time in milliseconds for a drag step that scrolled. Without this floor a drag past the
// edge would run through the rows as fast as the machine can draw them.
constexpr int32 kMatrixClientScrollPaceMs = 100;
constexpr const char8* kMatrixClientWasAttached = "kWasAttached";

// Scheme colours of the table's defaults, by colour index.
constexpr int32 kMatrixClientSchemeColors[] = {28, 29, 30, 31, 29, 8, 7, 24, -1, -1, 8};

/** The hand-over row of leaveLeft and leaveRight (main thread). */
int32 matrixClientHandOver = -1;

UController* matrixClientController ()
{
	return UController::instance ();
}

int32 matrixClientModifiers ()
{
	UController* c = matrixClientController ();
	return c ? c->getModifiers () : 0;
}

// Keys that handleKey may send to navigate. A key added here also needs a case in stepCell,
// rowSelectionKey and cellFocusKey, whose default branches do not move anything.
bool matrixClientIsNavigationKey (uint8 v)
{
	switch (v)
	{
	case kVKeyTab:
	case kVKeyEnd:
	case kVKeyHome:
	case kVKeyUp:
	case kVKeyDown:
	case kVKeyPageUp:
	case kVKeyPageDown:
	case kVKeyLeft:
	case kVKeyRight:
		return true;
	default:
		return false;
	}
}

} // namespace

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------

UMatrixClient::UMatrixClient (UMatrixView* owner, const URect& size, bool keySelection)
: UView (size), owner (owner)
{
	setWantsFocus (true);
	// The selector is optional, so later code tests keySelector before using it. It calls back
	// into getCurrentKeyEntry, getNextKeyEntry and selectKeyEntry.
	if (keySelection)
		keySelector = new UKeySelector (this);
	// Needs owner, which the initialiser list has already set, because the colours come from the
	// owner's scheme.
	setupDefaultColors ();
}

// owner and cellEditor are not in the initialiser list, so the copy does not take over the other
// client's matrix or its open editor. Colours are copied together with ownColors, which keeps the
// record of which ones were set by hand.
UMatrixClient::UMatrixClient (const UMatrixClient& other)
: UView (other),
  focusColumn (other.focusColumn),
  focusRow (other.focusRow),
  anchorRow (other.anchorRow),
  ownColors (other.ownColors)
{
	for (int32 i = 0; i < UMatrixView::kColorCount; i++)
		colors[i] = other.colors[i];
	// A selector is tied to one client, so the copy gets its own instead of sharing the pointer.
	if (other.keySelector)
		keySelector = new UKeySelector (this);
}

UMatrixClient::~UMatrixClient ()
{
	// The last false keeps setCellEditor from moving the focus, flushing changes or taking the
	// focus for a client that is going away.
	setCellEditor (nullptr, false, false);
	if (keySelector)
	{
		// Cuts the selector's way back to this client before the reference is dropped, in case
		// somebody else still holds the selector.
		keySelector->setClient (nullptr);
		keySelector->release ();
		keySelector = nullptr;
	}
	// updateFrom posts ResetEditControl to this client. A message still waiting would otherwise
	// reach a destroyed object.
	FMessenger::instance ()->removeMessages (this);
}

// Resets the whole palette to the scheme and forgets colours set by hand, since ownColors is
// cleared at the end. An entry of -1 in the table, or a missing scheme, gives black. The table
// must have an entry for each index below kColorCount.
void UMatrixClient::setupDefaultColors ()
{
	UScheme* scheme = owner ? owner->getScheme () : UDelegatingScheme::current ();
	for (int32 i = 0; i < UMatrixView::kColorCount; i++)
	{
		const int32 index = kMatrixClientSchemeColors[i];
		colors[i] = (index >= 0 && scheme) ? scheme->getColor (index) : UColor (0xFF000000u);
	}
	ownColors = 0;
}

// Returns a reference, so an index out of range is answered with a static black and not with a
// temporary.
const UColor& UMatrixClient::getColor (int32 index) const
{
	static const UColor black (0xFF000000u);
	return index >= 0 && index < UMatrixView::kColorCount ? colors[index] : black;
}

void UMatrixClient::setColor (int32 index, const UColor& color)
{
	if (index < 0 || index >= UMatrixView::kColorCount)
		return;
	colors[index] = color;
	// One bit per colour index marks a colour set by hand; index 3 sets 0x0008. The uint16 has
	// room for 16 colours.
	ownColors |= uint16 (1u << index);
}

bool UMatrixClient::hasDefaultColor (int32 index) const
{
	return index >= 0 && index < UMatrixView::kColorCount && (ownColors & (1u << index)) == 0;
}

int32 UMatrixClient::getHandOverRow ()
{
	return matrixClientHandOver;
}

// The value is a screen y. A negative one means that no row is being handed over, and
// onFocusGained resets it to -1 when it uses it.
void UMatrixClient::setHandOverRow (int32 screenY)
{
	matrixClientHandOver = screenY;
}

//------------------------------------------------------------------------
// Geometry: columns, cells, rows
//------------------------------------------------------------------------

int32 UMatrixClient::visibleWidth () const
{
	if (!owner)
		return getWidth ();
	const bool vscroll = owner->hasStyle (UScrollView::kVScroll);
	UScheme* scheme = owner->getScheme ();
	// Example: an owner 400 wide with a 16 wide bar, and a client scrolled so that its frame
	// starts at -50, give 400 - 16 + 50 = 434 as the client x where the visible part ends.
	const int32 bar = vscroll && scheme ? scheme->getSize (kMatrixClientScrollBar) : 0;
	// In client coordinates: the client's frame moves left as it scrolls.
	return owner->getWidth () - bar - getFrame ().left;
}

int32 UMatrixClient::countVisibleColumns () const
{
	return owner && owner->getColumns () ? owner->getColumns ()->countVisible () : 0;
}

// The last visible column reaches to the client's right edge if the style asks for it, and also
// without the style when it is the sole visible column.
bool UMatrixClient::isExtendedLast (int32 visibleIndex) const
{
	const int32 n = countVisibleColumns ();
	return visibleIndex == n - 1 && owner && (owner->hasStyle (UMatrixView::kExtLastCol) || n == 1);
}

// Columns are named in two ways: by number, which focusColumn holds, and by position among the
// visible columns, which walkColumns and makeCellVisible take. This turns a number into a
// position, visibleColumnNumber does the reverse, and both give -1 without a column list.
int32 UMatrixClient::visibleColumnPosition (int32 column) const
{
	return owner && owner->getColumns () ? owner->getColumns ()->getVisibleIndex (column) : -1;
}

int32 UMatrixClient::visibleColumnNumber (int32 position) const
{
	UColumnList* list = owner ? owner->getColumns () : nullptr;
	UColumn* c = list ? list->getVisibleColumn (position) : nullptr;
	return c ? c->getNumber () : -1;
}

// Walks the visible columns from the left, adding up widths. With a point it stops at the first
// column whose right edge lies beyond point->x; without one it stops at the given position. With
// widths 50 and 80, x = 49 hits the first column and x = 50 the second, whose r runs from 50 to
// 130. It fills only the left and right of r; the caller adds top and bottom.
bool UMatrixClient::walkColumns (int32 position, const UPoint* point, int32& column, URect& r) const
{
	UColumnList* list = owner ? owner->getColumns () : nullptr;
	if (!list)
		return false;
	const int32 n = list->countVisible ();
	const int32 cut = visibleWidth ();
	int32 x = 0;
	for (int32 i = 0; i < n; i++)
	{
		UColumn* c = list->getVisibleColumn (i);
		if (!c)
			continue;
		int32 right = x + c->getWidth ();
		if (isExtendedLast (i))
			right = std::max (right, getWidth ());
		if (point ? right > point->x : i == position)
		{
			column = c->getNumber ();
			r.left = x;
			// Cutting at the visible edge keeps an editor placed in this rectangle from reaching
			// under the scroll bar.
			r.right = std::min (right, cut);
			// By position, a column that starts beyond the visible edge counts as not found,
			// although column and r have been written by then.
			return point ? true : x <= r.right;
		}
		x = right;
		if (point && x >= getWidth ())
			break;
	}
	return false;
}

// Finds the row by y and then the column by x, and returns the column's number, not its position.
// On failure the outputs are either untouched or zeroed, depending on where the search ended, so
// callers must go by the return value; a 0 there does not mean the first cell.
bool UMatrixClient::cellAt (const UPoint& where, int32& column, int32& row, URect& cell)
{
	const int32 count = owner ? owner->getRowCount () : 0;
	UScale* scale = owner ? owner->getRowScale () : nullptr;
	if (count <= 0 || !scale || where.y < 0)
		return false;
	int32 index = -1;
	scale->findTab (where.y, index);
	if (index < 0 || index >= count)
		return false;
	URect r;
	int32 number = 0;
	if (!walkColumns (-1, &where, number, r))
	{
		column = 0;
		row = 0;
		cell = URect ();
		return false;
	}
	rowExtent (index, r.top, r.bottom);
	column = number;
	row = index;
	cell = r;
	return true;
}

// Takes a position among the visible columns, not a column number. On failure r keeps what it
// held. The row is not checked against the row count.
bool UMatrixClient::getCellRect (int32 columnPosition, int32 row, URect& r) const
{
	UScale* scale = owner ? owner->getRowScale () : nullptr;
	if (!scale)
		return false;
	int32 number = 0;
	URect cell;
	if (!walkColumns (columnPosition, nullptr, number, cell))
		return false;
	rowExtent (row, cell.top, cell.bottom);
	r = cell;
	return true;
}

// Leaves top and bottom as they were when it returns false. It rejects negative rows, which lets
// invalidateRow be called with a focusRow of -1 without effect, but it has no upper limit.
bool UMatrixClient::rowExtent (int32 row, int32& top, int32& bottom) const
{
	UScale* scale = owner ? owner->getRowScale () : nullptr;
	if (!scale || row < 0)
		return false;
	scale->getTabStart (row, top);
	bottom = top + scale->getTabWidth (row);
	return true;
}

void UMatrixClient::invalidateRow (int32 row)
{
	int32 top = 0, bottom = 0;
	if (isVisible () && rowExtent (row, top, bottom))
		invalidateRect (URect (0, top, getWidth (), bottom));
}

// Scrolls as little as the options allow to show a cell given by visible position and row. With no
// column at that position it scrolls vertically and leaves the horizontal place alone.
void UMatrixClient::makeCellVisible (int32 columnPosition, int32 row)
{
	UScale* scale = owner ? owner->getRowScale () : nullptr;
	if (!scale || row < 0)
		return;
	int32 top = 0;
	scale->getTabStart (row, top);
	const int32 height = scale->getTabWidth (row);
	URect target (0, top, 0, top + height);
	URect visible;
	getVisibleRect (visible);
	int32 left = 0, right = 0;
	UColumnList* list = owner->getColumns ();
	UColumn* column = columnPosition >= 0 && list ? list->getVisibleColumn (columnPosition) : nullptr;
	if (column && list->getColumnExtent (column->getNumber (), left, right))
	{
		target.left = left;
		target.right = right;
		if (owner->hasOption (UMatrixView::kKeepHorizontalScroll))
		{
			// With more than a tenth of the column in view, the target takes over the visible left
			// and right, so nothing moves sideways. For a column from 100 to 200, 15 visible
			// pixels give 150 > 100 and the view stays; 10 give 100 > 100, which is false, and it
			// scrolls.
			const int32 overlap = std::min (right, visible.right) - std::max (left, visible.left);
			if (overlap * 10 > (right - left))
			{
				target.left = visible.left;
				target.right = visible.right;
			}
		}
	}
	else
	{
		// A target of no width at the visible left edge is already in view horizontally.
		target.left = visible.left;
		target.right = visible.left;
	}
	// A row below the visible area comes to its top.
	if (target.bottom > visible.bottom)
	{
		// Moves the target down by a page less one row. With a visible height of 200 and a row at
		// 300 that is 20 high, the target becomes 480 to 500; bringing 500 to the lower edge puts
		// the row at the upper one.
		target.bottom = top + visible.getHeight ();
		target.top = target.bottom - height;
	}
	makeRectVisible (target, 0);
}

// Full rows per page, at least 1, so that the page keys still have a page size when the view is
// lower than a row or there is no row height.
int32 UMatrixClient::pageRows () const
{
	const int32 h = owner ? owner->getRowHeight () : 0;
	const int32 visible = owner ? owner->getVisibleHeight () : 0;
	return h > 0 ? std::max (visible / h, 1) : 1;
}

int32 UMatrixClient::topRow () const
{
	UScale* scale = owner ? owner->getRowScale () : nullptr;
	if (!scale)
		return 0;
	URect visible;
	getVisibleRect (visible);
	int32 index = 0;
	scale->findTab (std::max (visible.top, 0), index);
	// The inner max keeps the upper limit at 0 for an empty matrix; std::clamp needs a lower limit
	// that is not above the upper one.
	return std::clamp (index, 0, std::max (owner->getRowCount () - 1, 0));
}

// A focus cell can go stale when rows disappear or its column is hidden, so both are checked again
// before the cell is edited.
bool UMatrixClient::validFocusCell () const
{
	return owner && focusColumn >= 0 && focusRow >= 0 && focusRow < owner->getRowCount () &&
	       visibleColumnPosition (focusColumn) >= 0;
}

//------------------------------------------------------------------------
// Key selector
//------------------------------------------------------------------------

bool UMatrixClient::getCurrentKeyEntry (int32& index, void*& cookie, String& text)
{
	if (!owner || owner->getRowCount () <= 0)
		return false;
	// The search starts at the first selected row, or at row 0 when nothing is selected.
	index = std::max (owner->getFirstSelectedRow (), 0);
	cookie = nullptr;
	UMatrixDef* definition = owner->getDefinition ();
	return definition && definition->getRowText (index, text);
}

bool UMatrixClient::getNextKeyEntry (int32& index, void* cookie, String& text)
{
	if (!owner || owner->getRowCount () <= 0)
		return false;
	// Wraps at the end, so with 5 rows index 4 is followed by 0 and a search can go round the
	// whole matrix.
	index = index + 1 >= owner->getRowCount () ? 0 : index + 1;
	UMatrixDef* definition = owner->getDefinition ();
	return definition && definition->getRowText (index, text);
}

void UMatrixClient::selectKeyEntry (int32 index, void* cookie)
{
	if (!owner || index < 0 || index >= owner->getRowCount ())
		return;
	owner->deselectAll ();
	makeCellVisible (0, index);
	owner->select (index);
}

//------------------------------------------------------------------------
// Cell editor
//------------------------------------------------------------------------

void UMatrixClient::setCellEditor (UView* editor, bool takeFocus, bool release)
{
	// Holds a reference to this client, since the focus change and the flush below run other code
	// that might drop the last one.
	auto keep = sharePtr (this);
	if (cellEditor)
	{
		UView* old = cellEditor;
		// Both members are cleared and the dependency is cut before anything else happens, so a
		// nested call caused by the focus change finds no editor to close a second time.
		cellEditor = nullptr;
		editing = false;
		old->removeDependent (this);
		if (release)
		{
			UDesktop* desktop = UDesktop::instance ();
			UView* focus = desktop ? desktop->getFocusView () : nullptr;
			// The focus may sit in a child of the editor, so ancestors count too. It is taken away
			// while the editor is still in the view tree, and the changes are flushed before the
			// editor is removed.
			if (focus && (focus == old || focus->hasAncestor (old)))
				desktop->setFocusView (nullptr);
			if (UController* c = matrixClientController ())
				c->flushChanges ();
		}
		if (removeView (old))
			old->release ();
		else
			old->release ();
		// The client takes the focus back only if no new editor follows; otherwise the focus would
		// jump to the client and on to the new editor.
		if (!editor && acceptsFocus () && release && isAttached ())
			this->takeFocus ();
		invalidateVisible ();
	}
	if (!editor)
		return;
	cellEditor = editor;
	// As a dependent the client hears from the editor in updateFrom, which is how an editor asks
	// to be closed.
	editor->addDependent (this);
	addView (editor);
	// While this is set the focus cell is not marked in drawing, and navigation keys close the
	// editor and look for the next cell to edit.
	editing = true;
	if (takeFocus && isAttached ())
		editor->takeFocus ();
}

//------------------------------------------------------------------------
// Dependencies and messages
//------------------------------------------------------------------------

void UMatrixClient::updateFrom (CmObject* sender, int32 message)
{
	if (!sender)
		return;
	if (sender->isTypeOf ("UColumnList", true))
	{
		// A change to the columns may move or hide the cell under the editor, so the editor is
		// closed instead of being moved along.
		if (cellEditor)
			setCellEditor (nullptr, false);
		if (isAttached ())
			invalidateVisible ();
		return;
	}
	// The sender is still inside its own notification here. Posting a message puts off closing
	// until that call has returned; closing at once would remove the editor in the middle of its
	// own code. The two excluded messages leave it open.
	if (sender == static_cast<CmObject*> (cellEditor) && message != kEditorKeepMessage && message != kDestroyed)
		FMessenger::instance ()->post (this, new FMessage ("ResetEditControl"), true);
}

int32 UMatrixClient::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("ResetEditControl"))
	{
		setCellEditor (nullptr, false);
		return 1;
	}
	if (message->hasId ("RequestFocus"))
	{
		takeFocus ();
		return 1;
	}
	UMatrixDef* definition = owner ? owner->getDefinition () : nullptr;
	if (message->hasId ("ContextMenu"))
	{
		auto* where = FCast<UPoint> (message->getCmObject ("Where"));
		if (!where || !definition)
			return 0;
		int32 column = 0, row = 0;
		URect cell;
		if (!cellAt (*where, column, row, cell))
			return 0;
		// The menu message is passed on with the cell added, so the definition need not search for
		// it. CellPoint is relative to the cell: a click at (130, 45) in a cell that starts at
		// (100, 40) gives (30, 5).
		message->setInt ("Column", column);
		message->setInt ("Row", row);
		message->setObject ("CellPoint", new UPoint (where->x - cell.left, where->y - cell.top), true);
		message->setObject ("CellRect", new URect (cell), true);
		return definition->handleMessage (message);
	}
	if (message->hasId ("MenuSelect"))
		return definition ? definition->handleMessage (message) : 0;
	// Goes through handleKey as Command and Space, so this message and the keyboard share one way
	// to toggle the focus row.
	if (message->hasId ("FocusHit"))
		return handleKey (UKeyCode (0, kVKeySpace, kCommandModifier)) ? 1 : 0;
	if (message->hasId ("Interpret"))
	{
		CmObject* action = message->getCmObject ("Action");
		String category, name;
		auto& names = uiServices ().getCommandNames;
		// The lookup is a replaceable service and may be unset, so it is tested before it is
		// called. A command with no name for its action is reported as not handled.
		if (!action || !names || !names (action, category, name))
			return 0;
		if (category.compare (ConstString ("Navigate")) == 0)
		{
			// Back and Fore act as Up and Down, so they move between rows and not between columns.
			static const struct
			{
				const char8* name;
				uint8 key;
			} kMoves[] = {{"Left", kVKeyLeft}, {"Right", kVKeyRight}, {"Up", kVKeyUp},
			              {"Down", kVKeyDown}, {"Back", kVKeyUp},     {"Fore", kVKeyDown}};
			for (const auto& move : kMoves)
				if (name.compare (ConstString (move.name)) == 0)
					return handleKey (UKeyCode (0, move.key, 0)) ? 1 : 0;
			if (name.compare (ConstString ("Toggle Selection")) == 0)
				return handleKey (UKeyCode (0, kVKeySpace, kCommandModifier)) ? 1 : 0;
		}
		return 0;
	}
	return UView::handleMessage (message);
}

//------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------

void UMatrixClient::drawRowCells (UDrawPort& port, const URect& area, const URect& rowRect, int32 row, bool selected)
{
	// Expects owner, its definition and its column list to exist; draw checks them before it comes
	// here.
	UMatrixDef* definition = owner->getDefinition ();
	UColumnList* list = owner->getColumns ();
	const int32 n = list->countVisible ();
	const bool hlines = owner->hasStyle (UMatrixView::kHLines);
	const int32 opts = owner->getOptions ();
	const bool sortMarks = (opts & (UMatrixView::kMarkSortedColumn | UMatrixView::kBoldSortedColumn)) != 0;
	const bool focusShown = owner->hasStyle (UMatrixView::kCellFocus) &&
	                        (hasFocus () || owner->hasStyle (UMatrixView::kShowFocusAlways)) && !editing;
	UScheme* scheme = owner->getScheme ();
	// Without a scheme the last font used serves as the base.
	const UFont& baseFont = scheme ? scheme->getFont (kMatrixClientListFont) : lastFont;
	int32 x = 0;
	for (int32 i = 0; i < n; i++)
	{
		UColumn* c = list->getVisibleColumn (i);
		if (!c)
			continue;
		const int32 number = c->getNumber ();
		const bool extended = isExtendedLast (i);
		int32 right = x + c->getWidth ();
		if (extended)
			right = std::max (right, getWidth ());
		const int32 left = x;
		x = right;
		if (left > area.right)
			break;
		URect cell (left, rowRect.top, right, rowRect.bottom);
		// Leaves the cell's last pixel column free, the x at which draw later puts the vertical
		// line.
		if (hlines && !extended)
			cell.right--;
		if (cell.right < area.left)
			continue;
		// Without sort marks, or with a list that does not sort, this is true for each column. In
		// a sorting list a sort column below 0 stands for column 0.
		const bool sorted = !sortMarks || !list->hasFlag (UColumnList::kSorting) || list->getSortColumn () == number ||
		                    (list->getSortColumn () < 0 && number == 0);
		const bool bold = (selected && (opts & UMatrixView::kBoldSelection) != 0) ||
		                  (sorted && sortMarks && (opts & UMatrixView::kBoldSortedColumn) != 0) ||
		                  (number == 0 && (opts & UMatrixView::kBoldFirstColumn) != 0);
		// Selection wins over the sort mark, and the sort mark wins over the plain text colour.
		const int32 textColor = selected                ? UMatrixView::kSelectTextColor
		                        : sorted && sortMarks ? UMatrixView::kSortedTextColor
		                                              : UMatrixView::kForeColor;
		// The port keeps the font until a cell needs another look (a
		// definition that sets its own font gets the list font back).
		const int32 look = (bold ? 0x100 : 0) | textColor;
		const UFont& current = port.getFont ();
		// Compares the port's font with the one set last. If drawCell has put in its own font they
		// differ, and the list font is set again even though the look is the same.
		const bool unchanged = current.getSize () == lastFont.getSize () && current.getStyle () == lastFont.getStyle () &&
		                       current.getColor () == lastFont.getColor () &&
		                       current.getDrawMode () == lastFont.getDrawMode () &&
		                       current.getFaceName ().compare (lastFont.getFaceName ()) == 0;
		if (look != lastLook || !unchanged)
		{
			lastFont = baseFont;
			if (bold)
				lastFont.addStyle (UFont::kBold);
			lastFont.setColor (colors[textColor]);
			port.setFont (lastFont);
			lastLook = look;
		}
		URect saved;
		port.getClipRect (saved);
		// The clip is narrowed to the cell, within the clip that was there before, so a definition
		// that draws long text does not spill into the next cell. It is put back after the cell.
		port.setClipRect (UDrawPort::intersect (saved, cell));
		const bool isFocus = focusShown && row == focusRow && number == focusColumn;
		if (!isFocus)
			definition->drawCell (port, cell, number, row);
		else
		{
			URect focusRect (cell);
			// Takes back the pixel that the cell may have given up for the vertical line, so the
			// mark reaches the line.
			if (!extended)
				focusRect.right++;
			const bool focused = hasFocus ();
			UColor focusColor = focused ? colors[UMatrixView::kFocusColor] : colors[UMatrixView::kFocusColorUnfocused];
			// If focus and selection share one colour the focus cell would vanish in a selected
			// row, so a third colour is used.
			if (focused && colors[UMatrixView::kFocusColor] == colors[UMatrixView::kSelectColor])
				focusColor = colors[UMatrixView::kFocusColorOnSelect];
			// Order matters in both branches: the solid fill goes down before the cell so that the
			// text stays readable, while the other mark has a low alpha and is laid over the
			// finished cell.
			if ((opts & UMatrixView::kFillFocusCell) != 0)
			{
				URect fill (focusRect);
				if ((opts & UMatrixView::kFillAboveLine) != 0)
					fill.bottom--;
				port.setBrush (UBrush (focusColor));
				port.drawRect (fill);
				definition->drawCell (port, cell, number, row);
				definition->drawFocus (port, cell, number, row);
			}
			else
			{
				definition->drawCell (port, cell, number, row);
				// A definition that returns true has drawn its own focus mark, and the standard
				// one is left out.
				if (!definition->drawFocus (port, cell, number, row))
				{
					UColor mark = UColor (int (kMatrixClientFocusNamedColor));
					if (UScheme* skin = UScheme::getDefault ())
						skin->getNamedColorOr ("matrixcellfocuscolor", kMatrixClientFocusNamedColor, mark);
					mark.alpha = kMatrixClientFocusAlpha;
					port.setBrush (UBrush (mark));
					port.drawRect (focusRect);
				}
			}
		}
		port.setClipRect (saved);
	}
}

void UMatrixClient::draw (const URect& area)
{
	UMatrixDef* definition = owner ? owner->getDefinition () : nullptr;
	UScale* scale = owner ? owner->getRowScale () : nullptr;
	if (!definition || !scale || !owner->getColumns ())
	{
		UView::draw (area);
		return;
	}
	const int32 count = owner->getRowCount ();
	// Rows may have gone since the last event. With 5 rows left a focusRow of 7 becomes 4, and
	// with no rows it becomes -1.
	if (focusRow >= count)
		focusRow = count - 1;
	// A matrix that toggles its selection needs a focus row for the Space key to act on, so it
	// gets the first one.
	if (focusRow < 0 && count > 0 && owner->hasOption (UMatrixView::kToggleSelection))
		focusRow = 0;
	UDrawPort port (this);
	const int32 width = getWidth ();
	const bool hlines = owner->hasStyle (UMatrixView::kHLines);
	const bool doubleLines = owner->hasStyle (UMatrixView::kDoubleLines);
	const int32 opts = owner->getOptions ();
	int32 top = 0;
	scale->getTabStart (0, top);
	// No real look is -1, so the first cell drawn sets the font on the new port.
	lastLook = -1;
	definition->beginDraw ();
	for (int32 row = 0; row < count; row++)
	{
		const int32 height = scale->getTabWidth (row);
		URect rowRect (0, top, width, top + height);
		top += height;
		if (rowRect.bottom <= area.top)
		{
			// Rows above the area are skipped but still announced, so a definition that steps
			// through its data along with the rows stays in time. Rows below the area are not,
			// since the loop ends there.
			definition->nextRow ();
			continue;
		}
		if (rowRect.top >= area.bottom)
			break;
		const bool selected = owner->isSelected (row);
		// The line takes the row's last pixel row, and rowRect then shrinks by one so that
		// stripes, selection and cells do not paint over it. Double lines add one at the top in
		// the first colour.
		if (hlines)
		{
			port.setPen (UPen (colors[UMatrixView::kLineColor1], 1, false));
			if (doubleLines)
			{
				port.moveTo (UPoint (rowRect.left, rowRect.top));
				port.lineTo (UPoint (rowRect.right, rowRect.top));
				port.setPen (UPen (colors[UMatrixView::kLineColor2], 1, false));
			}
			port.moveTo (UPoint (rowRect.left, rowRect.bottom - 1));
			port.lineTo (UPoint (rowRect.right, rowRect.bottom - 1));
			rowRect.bottom--;
		}
		// Rows count from 0, so the second, fourth and so on are striped. The stripe comes before
		// the selection, which covers it.
		if ((opts & UMatrixView::kStripedRows) != 0 && (row & 1) != 0)
		{
			port.setBrush (UBrush (colors[UMatrixView::kStripedRowColor]));
			port.drawRect (rowRect);
		}
		// drawSelection returning true means that the definition has painted the selection itself.
		if (selected && !definition->drawSelection (port, rowRect, row))
		{
			URect fill (rowRect);
			if ((opts & UMatrixView::kFillAboveLine) != 0)
				fill.bottom--;
			port.setBrush (UBrush (colors[UMatrixView::kSelectColor]));
			port.drawRect (fill);
		}
		drawRowCells (port, area, rowRect, row, selected);
		definition->nextRow ();
	}
	definition->endDraw ();
	// An empty matrix says so in words, dimmed, where its first rows would be.
	if (count == 0 && !owner->getEmptyText ().empty ())
	{
		UScheme* scheme = owner->getScheme ();
		UFont dim (scheme ? scheme->getFont (kMatrixClientListFont) : lastFont);
		if (scheme)
			dim.setColor (scheme->getColor (kMatrixClientInactiveText));
		port.setFont (dim);
		port.drawString (owner->getEmptyText ().c_str (), URect (0, 8, width, 32), 0, 0);
	}
	if (owner->hasStyle (UMatrixView::kVLines))
	{
		int32 bottom = 0;
		// The start of the row after the last one is the lower end of the rows, so the lines stop
		// there unless the full height style carries them on to the client's height.
		scale->getTabStart (count, bottom);
		if (owner->hasStyle (UMatrixView::kFullHeightVLines))
			bottom = getHeight ();
		bottom = std::min (bottom, area.bottom);
		auto line = [&] (int32 x, int32 colorIndex) {
			port.setPen (UPen (colors[colorIndex], 1, false));
			port.moveTo (UPoint (x, area.top));
			port.lineTo (UPoint (x, bottom));
		};
		if (doubleLines && area.left <= 0)
			line (0, UMatrixView::kLineColor2);
		UColumnList* list = owner->getColumns ();
		const int32 n = list->countVisible ();
		int32 x = 0;
		for (int32 i = 0; i < n; i++)
		{
			UColumn* c = list->getVisibleColumn (i);
			if (!c)
				continue;
			x += c->getWidth ();
			// An extended last column runs to the edge, so no line closes it.
			if (isExtendedLast (i))
				break;
			if (x < area.left)
				continue;
			if (x - 1 > area.right)
				break;
			// Columns of 50 and 80 give lines at x 49 and 129, the last pixel of each column. With
			// double lines the second colour follows at 50 and 130.
			line (x - 1, UMatrixView::kLineColor1);
			if (doubleLines)
				line (x, UMatrixView::kLineColor2);
		}
	}
	UView::draw (area);
}

//------------------------------------------------------------------------
// Mouse
//------------------------------------------------------------------------

void UMatrixClient::closeWindow (bool ok)
{
	UWindow* window = getWindow ();
	if (!window)
		return;
	// A modal dialog is told through its normal update path, with a value whose tag is 1 for ok
	// and -1 for cancel. A popup window is closed by a posted request, and other windows stay
	// open.
	if (window->isTypeOf ("UModalDialog", true))
	{
		auto answer = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
		answer->setTag (ok ? 1 : -1);
		answer->setValue (1);
		window->updateFrom (answer.get (), kChanged);
	}
	else if (window->isTypeOf ("UPopupWindow", true))
		UWindow::postClose (window);
}

// Follows the mouse from the first click until the button is up. Each pass scrolls if needed,
// brings the selection up to date and then waits for the next step. On return focusRow is the row
// where the drag ended, which mouseSelect compares with the row clicked.
void UMatrixClient::dragSelect (const UPoint& start, int32 row, bool shift)
{
	UController* c = matrixClientController ();
	const bool exclusive = owner->hasStyle (UMatrixView::kExclusive);
	owner->setTracking (true);
	// Marks rows inside the first Shift range that were selected before the click. When the range
	// shrinks again these rows stay selected, while the ones the drag added are dropped.
	std::vector<bool> keptRows (size_t (owner->getRowCount ()), false);
	int32 previous = -1, current = row;
	bool first = true;
	UPoint mouse (start);
	for (;;)
	{
		// Collects the window's updates for one pass. It is reset before the wait below, so the
		// changes are handed on while the button is still down.
		auto batch = std::make_unique<UMatrixUpdateBatch> (this);
		const int32 anchor = anchorRow;
		if (!first && current != previous)
		{
			URect cell;
			int32 column = 0, r = 0;
			const uint32 began = UController::getTickCount ();
			bool scrolled = false;
			if (cellAt (mouse, column, r, cell))
				scrolled = current > previous ? makePointVisible (UPoint (cell.right, cell.bottom + 2), 0)
				                              : makePointVisible (UPoint (cell.left, cell.top), 0);
			if (scrolled && c)
				c->sleepUntil (began + kMatrixClientScrollPaceMs);
		}
		if (exclusive)
		{
			// In an exclusive matrix the selection moves along: the old row goes out before the
			// new one comes in, so two are not selected at once.
			if (!owner->isSelected (current))
			{
				if (first)
					owner->deselectAll ();
				else
					owner->deselect (previous);
				owner->select (current);
			}
		}
		else if (first && shift && anchor >= 0)
		{
			const int32 lo = std::min (anchor, current), hi = std::max (anchor, current);
			for (int32 r = 0; r < owner->getRowCount (); r++)
			{
				if (r >= lo && r <= hi)
				{
					keptRows[size_t (r)] = owner->isSelected (r);
					if (!owner->isSelected (r))
						owner->select (r);
				}
				else if (owner->isSelected (r))
					owner->deselect (r);
			}
		}
		else if (first)
		{
			owner->deselectAll ();
			owner->select (current);
		}
		else if (current != previous && anchor >= 0)
		{
			// Rows outside the stretch between the previous and the current row cannot have
			// changed sides. With the anchor at 2 and a move from 6 back to 4, rows 4 to 6 are
			// looked at, 4 stays in the range 2 to 4, and 5 and 6 are deselected unless kept.
			const int32 lo = std::min (anchor, current), hi = std::max (anchor, current);
			const int32 from = std::min (previous, current), to = std::max (previous, current);
			for (int32 r = from; r <= to; r++)
			{
				const bool covered = r >= lo && r <= hi;
				if (covered && !owner->isSelected (r))
					owner->select (r);
				else if (!covered && owner->isSelected (r) && !keptRows[size_t (r)])
					owner->deselect (r);
			}
		}
		batch.reset ();
		first = false;
		// The button is tested on both sides of trackStep, since it may go up during the wait.
		// Without a controller there is just the one pass, which acts as a plain click.
		if (getMouseButtons () == 0 || !c || !c->trackStep () || getMouseButtons () == 0)
			break;
		previous = current;
		if (getMousePosition (mouse))
		{
			int32 column = 0, r = 0;
			URect cell;
			// While the mouse is outside the cells, current keeps the last row it was over.
			if (cellAt (mouse, column, r, cell))
				current = r;
		}
	}
	owner->setTracking (false);
	focusRow = current;
}

// Applies a click to the selection and returns true if the click ends there, which is the case
// after a drag to another row or with Shift or Command held. onMouseDown then neither edits nor
// changes the focus column.
bool UMatrixClient::mouseSelect (const UPoint& where, int32 row, int32 column, bool wasSelected)
{
	const int32 modifiers = matrixClientModifiers ();
	const bool shift = (modifiers & kShiftModifier) != 0;
	const bool command = (modifiers & kCommandModifier) != 0;
	UController* c = matrixClientController ();
	const int32 buttons = c ? int32 (c->getMouseDownButtons ()) : int32 (kLeftButton);
	const bool rightClick = (buttons & kRightButton) != 0 || (modifiers & kControlModifier) != 0;
	const bool editMulti = owner->hasStyle (UMatrixView::kEditMultiSelection);
	// A click on a selected row leaves the selection alone for a right click, so a menu can act on
	// it as a whole, and for multi-row editing. Control with a click counts as a right click.
	const bool keep = wasSelected && (editMulti || rightClick);
	const bool exclusive = owner->hasStyle (UMatrixView::kExclusive);
	int32 ended = row;
	if (owner->hasStyle (UMatrixView::kClickSelectsOne) && !shift && !command)
	{
		if (!keep)
		{
			owner->deselectAll ();
			owner->select (row);
		}
	}
	else if (owner->hasOption (UMatrixView::kToggleSelection))
	{
		if (owner->isSelected (row))
			owner->deselect (row);
		else
		{
			// Exclusive clears the other rows even with Command held, while kToggleClearsOthers
			// gives way to Command.
			if (exclusive || (!command && owner->hasOption (UMatrixView::kToggleClearsOthers)))
				owner->deselectAll ();
			owner->select (row);
		}
		focusRow = row;
	}
	else if (command)
	{
		if (owner->isSelected (row))
		{
			// A matrix that must keep one selected row does not let Command take it away.
			if (!(owner->hasStyle (UMatrixView::kSelectAlways) && exclusive))
				owner->deselect (row);
		}
		else
		{
			if (exclusive)
				owner->deselectAll ();
			owner->select (row);
		}
	}
	else if (!keep)
	{
		dragSelect (where, row, shift);
		ended = focusRow;
	}
	return ended != row || shift || command;
}

bool UMatrixClient::onMouseDown (const UPoint& where)
{
	// The definition may close the window or drop the view in one of the calls below, so a
	// reference is held until the method returns.
	auto keep = sharePtr (this);
	// An open editor gets the click before the matrix does; if it does not handle it, the click
	// goes on as a click on a cell.
	if (cellEditor && cellEditor->isShown () && where.isInside (cellEditor->getFrame ()) &&
	    UView::onMouseDown (where))
		return true;
	if (!owner)
		return false;
	UMatrixDef* definition = owner->getDefinition ();
	if (definition && definition->handleMouseDown (where))
		return true;
	// A disabled matrix swallows the click, so it does not travel on. The definition has had its
	// chance before this.
	if (!owner->isEnabled ())
		return true;
	if (!definition)
		return false;
	int32 column = 0, row = 0;
	URect cell;
	if (!cellAt (where, column, row, cell))
	{
		// A click beside the cells closes the editor and is reported with row and column -1. If
		// the definition does not edit on it, the selection is cleared in multi-row editing,
		// unless a selection must remain.
		setCellEditor (nullptr, false);
		definition->cellClicked (-1, -1, false);
		const bool edited = definition->editCell (URect (), -1, -1, false);
		if (!edited && owner->hasStyle (UMatrixView::kEditMultiSelection) &&
		    !owner->hasStyle (UMatrixView::kSelectAlways))
			owner->deselectAll ();
		return edited;
	}
	definition->cellClicked (row, column, true);
	setCellEditor (nullptr, false);
	const int32 selectColumn = owner->getSelectColumn ();
	const bool selects = owner->hasStyle (UMatrixView::kSelect) && (selectColumn == -1 || selectColumn == column);
	// Must be read before mouseSelect changes the selection. It decides below whether the click
	// may edit and whether a kept selection shrinks to one row.
	const bool wasSelected = owner->isSelected (row);
	bool collapse = false;
	if (selects)
	{
		const int32 modifiers = matrixClientModifiers ();
		UController* c = matrixClientController ();
		const int32 buttons = c ? int32 (c->getMouseDownButtons ()) : int32 (kLeftButton);
		const bool rightClick = (buttons & kRightButton) != 0 || (modifiers & kControlModifier) != 0;
		const bool editMulti = owner->hasStyle (UMatrixView::kEditMultiSelection);
		const bool keepSelection = wasSelected && (editMulti || rightClick);
		// A selection of two or more rows that this click left alone is reduced later, when the
		// button is up, so that dragging it as a whole stays possible.
		collapse = keepSelection && (editMulti || owner->hasStyle (UMatrixView::kClickSelectsOne)) &&
		           owner->countSelected () >= 2;
		// mouseSelect works out the same modifiers and buttons for itself; the two keep conditions
		// must stay alike, or a row would be both dragged over and collapsed.
		if (mouseSelect (where, row, column, wasSelected))
			return true;
	}
	else if (owner->hasStyle (UMatrixView::kCellFocus) && (row != focusRow || column != focusColumn))
	{
		// A refused cell still uses up the click, and the focus stays where it was.
		if (!definition->canFocusCell (column, row))
			return true;
		const int32 oldRow = focusRow;
		focusRow = row;
		focusColumn = column;
		invalidateRow (oldRow);
		invalidateRow (row);
	}
	UController* c = matrixClientController ();
	if (owner->hasStyle (UMatrixView::kClose) && c && c->isDoubleClick ())
	{
		closeWindow (true);
		return true;
	}
	if (column != focusColumn)
	{
		focusColumn = column;
		invalidateRow (row);
	}
	focusRow = row;
	// With this option a first click selects and a second one edits, because wasSelected dates
	// from before the click. Column 0 can be exempted, so that it edits at once.
	if (owner->hasOption (UMatrixView::kEditSelectedOnly) && !wasSelected &&
	    !(column == 0 && owner->hasOption (UMatrixView::kEditFirstColumnAlways)))
		return false;
	if (definition->editCell (cell, column, row, false))
	{
		// The editor is now a child view, so passing the same click on lets it act on it without a
		// second one.
		UView::onMouseDown (where);
		return true;
	}
	if (collapse)
	{
		// The clicked row of a kept selection stays alone once the button
		// is up (a drag of the whole selection did not start).
		while (c && getMouseButtons () != 0)
			if (!c->trackStep ())
				break;
		owner->deselectAll ();
		owner->select (row);
	}
	return false;
}

bool UMatrixClient::onMouseMove (const UPoint& where)
{
	if (!owner || !owner->isEnabled ())
		return true;
	UMatrixDef* definition = owner->getDefinition ();
	int32 column = 0, row = 0;
	URect cell;
	if (!definition || !cellAt (where, column, row, cell))
		return false;
	return definition->hoverCell (column, row);
}

bool UMatrixClient::onMouseEnter (const UPoint& where)
{
	return true;
}

// Answers yes as soon as the definition has tips for cells, even if the cell under the mouse has
// none; getTooltip then falls back to the view's own text.
bool UMatrixClient::hasTooltip () const
{
	const UMatrixDef* definition = owner ? owner->getDefinition () : nullptr;
	return UView::hasTooltip () || (definition && definition->hasCellTips ());
}

void UMatrixClient::getTooltip (String& text) const
{
	// Asked as the tip shows, for the cell under the mouse now: a tip set
	// on the last move would be a cell late.
	UMatrixDef* definition = owner ? owner->getDefinition () : nullptr;
	UWindow* window = getWindow ();
	UPoint where;
	int32 column = 0, row = 0;
	URect cell;
	text.assign (u"");
	if (definition && definition->hasCellTips () && window && window->getMousePosition (where))
	{
		windowToLocal (where);
		if (const_cast<UMatrixClient*> (this)->cellAt (where, column, row, cell) &&
		    definition->getCellTip (column, row, text) && !text.isEmpty ())
			return;
		// getCellTip may have written to text and still returned false, so it is emptied before
		// the view's own tooltip is asked for.
		text.assign (u"");
	}
	UView::getTooltip (text);
}

bool UMatrixClient::onMouseLeave (const UPoint& where)
{
	// Row and column -1 tell the definition that no cell is under the mouse any more.
	if (owner && owner->isEnabled ())
		if (UMatrixDef* definition = owner->getDefinition ())
			definition->hoverCell (-1, -1);
	return true;
}

//------------------------------------------------------------------------
// Keys
//------------------------------------------------------------------------

bool UMatrixClient::onKeyDown (const UKeyCode& key)
{
	return handleKey (key);
}

// Notes the screen y of the focus row before the focus leaves sideways. Screen coordinates let
// another client find the row at the same height, even if it is scrolled differently. Callers then
// return false, so that the key travels on.
void UMatrixClient::giveBack ()
{
	UScale* scale = owner ? owner->getRowScale () : nullptr;
	int32 top = 0;
	if (scale && focusRow >= 0)
		scale->getTabStart (focusRow, top);
	UPoint p (0, top);
	localToScreen (p);
	matrixClientHandOver = p.y;
}

// Works out the next cell without touching the focus. If column and row come back unchanged there
// is no further cell, and moveEditorCell ends its search on that.
void UMatrixClient::stepCell (const UKeyCode& key, int32& column, int32& row) const
{
	const int32 count = owner->getRowCount ();
	const int32 n = countVisibleColumns ();
	int32 position = std::max (visibleColumnPosition (column), 0);
	const bool back = (key.modifiers & kShiftModifier) != 0;
	switch (key.virtualKey)
	{
	case kVKeyTab:
		if (!back)
		{
			// With 3 columns, Tab at position 2 of row 1 goes to position 0 of row 2. With Shift
			// it runs the other way, and at the first or last cell it stays put.
			if (position + 1 < n)
				position++;
			else if (row + 1 < count)
			{
				position = 0;
				row++;
			}
		}
		else if (position > 0)
			position--;
		else if (row > 0)
		{
			position = n - 1;
			row--;
		}
		break;
	case kVKeyUp:
		row = std::max (row - 1, 0);
		break;
	case kVKeyDown:
		row = std::min (row + 1, count - 1);
		break;
	case kVKeyPageUp:
		// With row 20 on top and 10 rows to a page this gives 11, so the old top row becomes the
		// last one of the new page. Page Down goes to 30, the first row below the page.
		row = std::max (topRow () - pageRows () + 1, 0);
		break;
	case kVKeyPageDown:
		row = std::min (topRow () + pageRows (), count - 1);
		break;
	default:
		break;
	}
	column = visibleColumnNumber (position);
}

// Steps on in the key's direction until the definition opens an editor for a cell, passing over
// the ones it refuses. If the end is reached first, focus and row selection go back to the start.
// The key counts as used in both cases.
bool UMatrixClient::moveEditorCell (const UKeyCode& key)
{
	UMatrixDef* definition = owner->getDefinition ();
	const int32 startColumn = focusColumn, startRow = std::max (focusRow, 0);
	int32 column = startColumn, row = startRow;
	const bool rowSelection = owner->hasStyle (UMatrixView::kSelect);
	for (;;)
	{
		const int32 lastColumn = column, lastRow = row;
		stepCell (key, column, row);
		if (column == lastColumn && row == lastRow)
		{
			// No further cell: the focus cell goes back to where it started.
			if (focusRow != startRow)
			{
				invalidateRow (focusRow);
				if (rowSelection)
				{
					owner->deselectAll ();
					owner->select (startRow);
				}
			}
			focusColumn = startColumn;
			focusRow = startRow;
			invalidateRow (startRow);
			return true;
		}
		focusColumn = column;
		if (row != lastRow)
		{
			if (rowSelection)
			{
				owner->deselectAll ();
				owner->select (row);
			}
			else
			{
				invalidateRow (lastRow);
				invalidateRow (row);
			}
		}
		focusRow = row;
		// Scrolls before asking for the rectangle, since getCellRect cuts the cell at the visible
		// edge.
		makeCellVisible (visibleColumnPosition (column), row);
		URect cell;
		getCellRect (visibleColumnPosition (column), row, cell);
		if (definition && definition->editCell (cell, column, row, true))
			return true;
	}
}

void UMatrixClient::selectNewRow (int32 row, bool shift)
{
	UMatrixDef* definition = owner->getDefinition ();
	// Lets the definition prepare for a row while the old selection is still in place.
	if (!owner->isSelected (row) && definition)
		definition->preselectRow (row);
	const int32 oldFocus = focusRow;
	if (shift && anchorRow >= 0 && !owner->hasStyle (UMatrixView::kExclusive))
	{
		// With the anchor at 5, Shift and a move to row 2 select 2 to 5 and drop the rest. Rows
		// already in the right state are left alone.
		const int32 lo = std::min (anchorRow, row), hi = std::max (anchorRow, row);
		{
			UMatrixUpdateBatch batch (this);
			for (int32 r = 0; r < owner->getRowCount (); r++)
			{
				const bool inside = r >= lo && r <= hi;
				if (inside && !owner->isSelected (r))
					owner->select (r);
				else if (!inside && owner->isSelected (r))
					owner->deselect (r);
			}
		}
		if (owner->hasStyle (UMatrixView::kCellFocus))
		{
			invalidateRow (oldFocus);
			invalidateRow (row);
		}
	}
	else
	{
		owner->deselectAll ();
		owner->select (row);
	}
	focusRow = row;
	makeCellVisible (std::max (visibleColumnPosition (focusColumn), 0), row);
}

// Moves the selection by key. True means that the key is used up, even if nothing moved; false
// lets it travel on. Each case but the sideways arrows and Tab sets newRow, where -1 means no
// move.
bool UMatrixClient::rowSelectionKey (const UKeyCode& key)
{
	UMatrixDef* definition = owner->getDefinition ();
	const int32 count = owner->getRowCount ();
	const bool shift = (key.modifiers & kShiftModifier) != 0;
	const int32 lowest = owner->getFirstSelectedRow ();
	int32 highest = -1;
	for (int32 r = count - 1; r >= 0 && lowest >= 0; r--)
		if (owner->isSelected (r))
		{
			highest = r;
			break;
		}
	int32 newRow = -1;
	switch (key.virtualKey)
	{
	case kVKeyEnd:
		if (!owner->isSelected (count - 1))
			newRow = count - 1;
		break;
	case kVKeyHome:
		if (!owner->isSelected (0))
			newRow = 0;
		break;
	case kVKeyUp:
		if (lowest < 0)
			newRow = 0;
		else
		{
			// The end away from the anchor moves. With the anchor at 5 and rows 5 to 8 selected,
			// Up takes 8 to 7 and Down takes it to 9, so with Shift the range shrinks or grows at
			// its far end.
			const int32 edge = lowest == anchorRow ? highest : lowest;
			newRow = edge > 0 ? edge - 1 : -1;
		}
		break;
	case kVKeyDown:
		if (lowest < 0)
			newRow = 0;
		else
		{
			const int32 edge = highest == anchorRow ? lowest : highest;
			newRow = edge < count - 1 ? edge + 1 : -1;
		}
		break;
	case kVKeyPageUp:
		newRow = std::max (topRow () - pageRows () + 1, 0);
		break;
	case kVKeyPageDown:
		newRow = std::min (topRow () + pageRows (), count - 1);
		break;
	case kVKeyLeft:
	case kVKeyRight:
	{
		const int32 n = countVisibleColumns ();
		const int32 position = std::max (visibleColumnPosition (focusColumn), 0);
		const bool left = key.virtualKey == kVKeyLeft;
		const int32 next = left ? position - 1 : position + 1;
		if (next < 0)
		{
			// At the outer column the key leaves the matrix if the option allows it; otherwise it
			// is swallowed.
			if (owner->hasOption (UMatrixView::kLeaveLeft))
			{
				giveBack ();
				return false;
			}
			return true;
		}
		if (next >= n)
		{
			if (owner->hasOption (UMatrixView::kLeaveRight))
			{
				giveBack ();
				return false;
			}
			return true;
		}
		focusColumn = visibleColumnNumber (next);
		if (definition)
			definition->canFocusCell (focusColumn, std::max (focusRow, 0));
		invalidateRow (focusRow);
		makeCellVisible (next, std::max (focusRow, 0));
		return true;
	}
	case kVKeyTab:
	{
		UWindow* window = getWindow ();
		// In a modal dialog Tab is not used here, so the dialog can move on to its next control.
		if (window && window->getWindowType () == UWindow::kModalDialog)
			return false;
		if (!owner->hasStyle (UMatrixView::kCellFocus) ||
		    owner->hasOption (UMatrixView::kLeaveLeft | UMatrixView::kLeaveRight))
			return owner->onKeyDown (key);
		if (countVisibleColumns () <= 1)
			return false;
		return moveEditorCell (key);
	}
	default:
		return false;
	}
	if (newRow < 0 || newRow >= count)
		return true;
	// The definition hears of the new row before the selection changes; column -1 shows that no
	// particular cell was meant.
	if (newRow != focusRow && definition)
		definition->cellClicked (newRow, -1, false);
	selectNewRow (newRow, shift);
	return true;
}

// Moves the focus cell without changing the selection. It repeats the step past cells that
// canFocusCell refuses, and puts the old focus back if it finds none. The focus members change
// just when a cell has been accepted.
bool UMatrixClient::cellFocusKey (const UKeyCode& key)
{
	UMatrixDef* definition = owner->getDefinition ();
	const int32 count = owner->getRowCount ();
	const int32 n = countVisibleColumns ();
	const int32 startColumn = focusColumn, startRow = focusRow;
	int32 position = std::max (visibleColumnPosition (focusColumn), 0);
	int32 row = std::max (focusRow, 0);
	// Bounds the search: with 3 rows and 2 columns there are at most 8 passes, enough to visit
	// each cell once.
	for (int32 guard = 0; guard <= count * std::max (n, 1) + 1; guard++)
	{
		const int32 lastPosition = position, lastRow = row;
		switch (key.virtualKey)
		{
		case kVKeyEnd:
			row = count - 1;
			break;
		case kVKeyHome:
			row = 0;
			break;
		case kVKeyUp:
			row--;
			break;
		case kVKeyDown:
			row++;
			break;
		case kVKeyPageUp:
			row = topRow () - pageRows () + 1;
			break;
		case kVKeyPageDown:
			row = topRow () + pageRows ();
			break;
		case kVKeyLeft:
			if (position > 0)
				position--;
			else if (owner->hasOption (UMatrixView::kLeaveLeft))
			{
				giveBack ();
				return false;
			}
			else if (n >= 2 && row > 0)
			{
				position = n - 1;
				row--;
			}
			break;
		case kVKeyRight:
			if (position + 1 < n)
				position++;
			else if (owner->hasOption (UMatrixView::kLeaveRight))
			{
				giveBack ();
				return false;
			}
			else if (n >= 2 && row + 1 < count)
			{
				position = 0;
				row++;
			}
			break;
		default:
			return false;
		}
		// The cases above may step outside the matrix, such as row -1 after Up in the first row.
		// The inner max keeps the limits valid when there are no rows or columns.
		row = std::clamp (row, 0, std::max (count - 1, 0));
		position = std::clamp (position, 0, std::max (n - 1, 0));
		const int32 column = visibleColumnNumber (position);
		if (!definition || definition->canFocusCell (column, row))
		{
			focusColumn = column;
			focusRow = row;
			makeCellVisible (position, row);
			invalidateRow (startRow);
			invalidateRow (row);
			return true;
		}
		// Home, End and the page keys give the same row again on the second pass, so a refused
		// target ends the loop here.
		if (position == lastPosition && row == lastRow)
			break; // stuck on a refused cell
	}
	focusColumn = startColumn;
	focusRow = startRow;
	return true;
}

// Picks the kind of movement: an open editor comes first, then row selection, then the focus cell.
// A toggling matrix skips row selection, so its arrows move the focus and leave the rows alone.
// owner must exist.
bool UMatrixClient::navigate (const UKeyCode& key)
{
	const int32 count = owner->getRowCount ();
	if (count <= 0)
	{
		// An empty matrix still lets the focus out sideways and by Tab, so it is no trap for the
		// keyboard; it swallows the other navigation keys.
		if (key.virtualKey == kVKeyLeft && owner->hasOption (UMatrixView::kLeaveLeft))
			return false;
		if (key.virtualKey == kVKeyRight && owner->hasOption (UMatrixView::kLeaveRight))
			return false;
		return key.virtualKey != kVKeyTab;
	}
	if (editing)
	{
		// The editor is closed first, so that its changes are flushed before the next cell is
		// opened.
		setCellEditor (nullptr, false);
		takeFocus ();
		return moveEditorCell (key);
	}
	if (owner->hasStyle (UMatrixView::kSelect) && !owner->hasOption (UMatrixView::kToggleSelection))
		return rowSelectionKey (key);
	if (owner->hasStyle (UMatrixView::kCellFocus))
		return cellFocusKey (key);
	return owner->onKeyDown (key);
}

// Offers the key in a fixed order: definition, key selector, Return and Escape, Space with
// Command, navigation, and owner last. An earlier taker hides the key from the later ones.
bool UMatrixClient::handleKey (const UKeyCode& key)
{
	auto keep = sharePtr (this);
	if (!owner)
		return UView::onKeyDown (key);
	UMatrixDef* definition = owner->getDefinition ();
	if (definition && definition->handleKey (key))
		return true;
	if (keySelector && keySelector->onKey (key))
		return true;
	const uint8 v = key.virtualKey;
	const uint8 mods = key.modifiers;
	if (v == kVKeyReturn || v == kVKeyEnter)
	{
		if (owner->hasStyle (UMatrixView::kClose))
		{
			closeWindow (true);
			return true;
		}
		if (!owner->hasStyle (UMatrixView::kCellFocus))
			return false;
		auto& isCommand = uiServices ().isKeyCommand;
		// Only the Enter key gives way to a command bound to it; Return goes on to edit the focus
		// cell.
		if (v == kVKeyEnter && isCommand && isCommand (key))
			return false;
		if (!validFocusCell () || !definition)
			return false;
		URect cell;
		getCellRect (visibleColumnPosition (focusColumn), focusRow, cell);
		return definition->editCell (cell, focusColumn, focusRow, false);
	}
	if (v == kVKeyEscape && owner->hasStyle (UMatrixView::kClose))
	{
		closeWindow (false);
		return true;
	}
	if (v == kVKeySpace && mods == kCommandModifier && owner->hasOption (UMatrixView::kToggleSelection))
	{
		if (focusRow >= 0 && owner->isSelected (focusRow))
		{
			// The row is remembered and written back, because a call to owner may move focusRow
			// and the focus should stay on the row toggled.
			const int32 row = focusRow;
			owner->deselect (row);
			focusRow = row;
		}
		else if (focusRow >= 0)
		{
			const int32 row = focusRow;
			if (owner->hasStyle (UMatrixView::kExclusive) || owner->hasOption (UMatrixView::kToggleClearsOthers))
				owner->deselectAll ();
			owner->select (row);
			focusRow = row;
		}
		if (focusRow >= 0)
			makeCellVisible (0, focusRow);
		return true;
	}
	const bool plainOrShift = (mods & ~kShiftModifier) == 0;
	const bool arrowSideways = v == kVKeyLeft || v == kVKeyRight;
	// While a cell is edited, Left and Right are kept from closing the editor and go to owner
	// instead.
	if (plainOrShift && matrixClientIsNavigationKey (v) && !(arrowSideways && editing))
		return navigate (key);
	return owner->onKeyDown (key);
}

//------------------------------------------------------------------------
// Focus
//------------------------------------------------------------------------

void UMatrixClient::onFocusGained ()
{
	// The client itself has the focus now, so an editor still open is out of date. It is closed
	// without moving the focus again.
	if (cellEditor)
		setCellEditor (nullptr, false, false);
	if (!owner)
		return;
	if (UMatrixDef* definition = owner->getDefinition ())
		definition->focusChanged (true);
	if (owner->hasStyle (UMatrixView::kCellFocus))
		invalidateVisible ();
	owner->invalidateFocusFrame ();
	if (matrixClientHandOver < 0 || !owner->hasOption (UMatrixView::kLeaveLeft | UMatrixView::kLeaveRight))
		return;
	UPoint p (0, matrixClientHandOver);
	// The row is handed over once; cleared here, it cannot affect a later focus change.
	matrixClientHandOver = -1;
	screenToLocal (p);
	const int32 count = owner->getRowCount ();
	int32 row = -1;
	if (UScale* scale = owner->getRowScale (); scale && p.y >= 0)
		scale->findTab (p.y, row);
	// The other view may have been at a height with no row here. A toggling matrix then takes its
	// first or last row, the others keep their focus row.
	if (row < 0 || row >= count)
	{
		if (!owner->hasOption (UMatrixView::kToggleSelection) || count <= 0)
			return;
		row = row < 0 ? 0 : count - 1;
	}
	if (owner->hasStyle (UMatrixView::kSelect) && !owner->hasOption (UMatrixView::kToggleSelection))
	{
		if (!owner->isSelected (row))
			if (UMatrixDef* definition = owner->getDefinition ())
				definition->preselectRow (row);
		owner->deselectAll ();
		owner->select (row);
	}
	focusRow = row;
	makeCellVisible (std::max (visibleColumnPosition (focusColumn), 0), row);
	invalidateRow (row);
}

void UMatrixClient::onFocusLost ()
{
	if (!owner)
		return;
	if (UMatrixDef* definition = owner->getDefinition ())
		definition->focusChanged (false);
	// With an editor open no focus cell is marked, so there is nothing to redraw.
	if (owner->hasStyle (UMatrixView::kCellFocus) && !cellEditor)
		invalidateVisible ();
	owner->invalidateFocusFrame ();
}

void UMatrixClient::drawFocus (bool focused)
{
	if (focused && owner)
		owner->drawFocusFrame ();
}

//------------------------------------------------------------------------
// Drag and drop
//------------------------------------------------------------------------

bool UMatrixClient::onDragEnter (const UPoint& where, UDragPack* pack)
{
	dropAnswer = 0;
	if (!owner || !owner->hasStyle (UMatrixView::kAcceptDrops) || !owner->getDefinition ())
		return false;
	int32 column = -1, row = -1;
	URect cell;
	// cellAt may leave zeros behind on failure, so both are set to -1 to tell the definition that
	// the drag is over no cell.
	if (!cellAt (where, column, row, cell))
		column = row = -1;
	// The answer is asked once on entering and then reused by onDragOver and onDragLeave, so the
	// definition is not asked again as the mouse moves.
	dropAnswer = owner->getDefinition ()->dragEntered (pack, column, row);
	return dropAnswer != 0;
}

bool UMatrixClient::onDragOver (const UPoint& where, UDragPack* pack)
{
	return dropAnswer != 0;
}

bool UMatrixClient::onDragLeave (const UPoint& where, UDragPack* pack)
{
	return dropAnswer != 0;
}

bool UMatrixClient::onDrop (const UPoint& where, UDragPack* pack)
{
	// The drop checks the style and definition for itself and does not rely on dropAnswer.
	if (!owner || !owner->hasStyle (UMatrixView::kAcceptDrops) || !owner->getDefinition ())
		return false;
	int32 column = -1, row = -1;
	URect cell;
	if (!cellAt (where, column, row, cell))
		column = row = -1;
	owner->getDefinition ()->dropped (pack, column, row);
	dropAnswer = 2;
	return true;
}

//------------------------------------------------------------------------
// Moving, attaching
//------------------------------------------------------------------------

void UMatrixClient::moved ()
{
	// Scrolling moves this view, so by default it also closes the editor; the style lets the
	// editor travel along.
	if (cellEditor && owner && !owner->hasStyle (UScrollView::kKeepEditControl))
		setCellEditor (nullptr, false);
	UView::moved ();
}

bool UMatrixClient::attached (UView* newParent)
{
	if (!UView::attached (newParent))
		return false;
	if (!owner)
		return true;
	UWindow* window = getWindow ();
	UColor dialogBack;
	if (window && window->getWindowType () == UWindow::kModalDialog && hasDefaultColor (UMatrixView::kBackColor))
		if (UScheme* skin = UScheme::getDefault (); skin && skin->getNamedColor ("listDialogBackColor", dialogBack))
		{
			// Written straight into colors and not through setColor, so the colour still counts as
			// a default and can be replaced on a later attach.
			colors[UMatrixView::kBackColor] = dialogBack;
		}
	UMatrixDef* definition = owner->getDefinition ();
	// firstAttached runs once in the client's life, however often the view is removed and added
	// again.
	if (!wasAttached)
	{
		wasAttached = true;
		if (definition)
			definition->firstAttached ();
		setInt (kMatrixClientWasAttached, 1);
	}
	// The definition sets its colours before the background is passed to owner; the other way
	// round, owner would show the old background.
	if (definition)
		definition->setupColors ();
	owner->setBackground (UBrush (colors[UMatrixView::kBackColor]));
	// Takes the initial focus only if no other view in the window has claimed it.
	if (window && !window->getInitialFocusView () && acceptsFocus ())
		window->setInitialFocusView (this);
	if (definition)
		definition->viewAttached (true);
	return true;
}

bool UMatrixClient::detached (UView* oldParent)
{
	// The definition is told before the base class detaches the view, while it is still in place.
	if (owner)
		if (UMatrixDef* definition = owner->getDefinition ())
			definition->viewAttached (false);
	return UView::detached (oldParent);
}

//------------------------------------------------------------------------
// UMatrixUpdateBatch
//------------------------------------------------------------------------

UMatrixUpdateBatch::UMatrixUpdateBatch (UView* view) : window (view ? view->getWindow () : nullptr)
{
	if (window)
	{
		// Remembers the earlier state, so batches can be nested: an inner one, such as
		// selectNewRow's, restores collecting to true and leaves the outer one at work.
		was = window->isCollectingUpdates ();
		window->collectUpdates (true);
	}
}

UMatrixUpdateBatch::~UMatrixUpdateBatch ()
{
	if (window)
		window->collectUpdates (was);
}

//------------------------------------------------------------------------
// USelectAllNoneView
//------------------------------------------------------------------------

USelectAllNoneView::USelectAllNoneView (UMatrixView* matrix, BitSet* bits)
: UView (matrix ? URect (0, 0, matrix->getFrame ().getWidth (), matrix->getFrame ().getHeight ()) : URect ()),
  matrix (matrix),
  bits (bits)
{
	// The view starts at the size of the matrix, or empty without one. bits is optional: when
	// given, both menu items act on it and not on the matrix's selection.
	setSizeMode (kSizeModeMask);
}

int32 USelectAllNoneView::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("ContextMenu"))
	{
		auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
		if (!menu || !message->getCmObject ("Where") || !matrix)
			return -1;
		const BitSet& set = bits ? *bits : matrix->getSelection ();
		// The size test keeps an empty set from counting as fully selected, since 0 == 0 would
		// hold.
		const bool all = set.getSize () > 0 && set.countSet () == int32 (set.getSize ());
		if (menu->countItems () > 0)
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		// Each item is greyed out when it would change nothing: Select All when the set is full,
		// Select None when it is empty.
		menu->appendItem (getTranslatedLiteral ("Select All"), kTagSelectAll, this,
		                  UMenuItem::kManualEnabling | (all ? 0u : uint32 (UMenuItem::kEnabled)));
		menu->appendItem (getTranslatedLiteral ("Select None"), kTagSelectNone, this,
		                  UMenuItem::kManualEnabling | (set.isEmpty () ? 0u : uint32 (UMenuItem::kEnabled)));
		return 2;
	}
	if (message->hasId ("MenuSelect"))
	{
		if (!matrix)
			return 1;
		const int32 tag = int32 (message->getInt ("Tag"));
		if (tag == kTagSelectAll)
		{
			if (bits)
				bits->setAll ();
			else
				matrix->selectAll ();
		}
		else if (tag == kTagSelectNone)
		{
			if (bits)
				bits->clearAll ();
			else
				matrix->deselectAll ();
		}
		else
			return 1;
		// A change to bits does not go through the matrix, so the redraw is asked for here.
		matrix->invalidateRow (-1);
		return 1;
	}
	return UView::handleMessage (message);
}
