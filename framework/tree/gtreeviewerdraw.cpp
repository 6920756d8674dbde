// Row drawing of the tree viewer: background, grid lines, full-width
// selection bars, tree lines and expand boxes, icons (a drawn folder symbol
// without bitmaps), labels with their selection and drop-target fills and
// the focus frame. Everything goes through a UDrawPort on the viewer with
// the informer's style colours, so what is drawn depends only on the
// informer and the platform's font metrics. Rows above the update rectangle
// are skipped and the walk stops below it. Main thread only.
#include "framework/tree/gtreeviewer.h"

#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "ui/app/uiservices.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uscheme.h"

#include <algorithm>

namespace {

using TreeDrawStyle = GTreeInformerStyle;

// Leaves the port's position at the second point, which drawFolderIcon relies on when it goes on
// with a bare lineTo.
void treeDrawLine (UDrawPort& port, int32 x1, int32 y1, int32 x2, int32 y2)
{
	port.moveTo (UPoint (x1, y1));
	port.lineTo (UPoint (x2, y2));
}

// The points are offsets from (b, c). Fill and outline use the port's current brush and pen, so
// both must be set before the call.
void treeDrawPolygon (UDrawPort& port, const int32 (*points)[2], int32 count, int32 b, int32 c)
{
	UPolygon polygon;
	for (int32 i = 0; i < count; i++)
		polygon.addPoint (b + points[i][0], c + points[i][1]);
	port.fillPolygon (polygon);
	port.framePolygon (polygon);
}

// For rectangles that do not meet, the result is inverted rather than zero: spans 0 to 10 and 20
// to 30 give left 20 and right 10. Test it with isEmpty before drawing.
URect treeDrawCommon (const URect& a, const URect& b)
{
	return URect (std::max (a.left, b.left), std::max (a.top, b.top), std::min (a.right, b.right),
	              std::min (a.bottom, b.bottom));
}

} // namespace

// Shared by all viewers because it is static. drawEntryLabel and drawRow set it, and the row
// drawing clears it after each row so that one row's state does not reach the next.
bool GTreeViewerBase::drawingHighlighted = false;

// Without an informer the reference is to a static default colour, so it stays valid after the
// call. The index is one of the style's colour constants and is not range-checked.
const UColor& GTreeViewerBase::styleColor (int32 index) const
{
	static const UColor none;
	return informer ? informer->getStyle ().colors[index] : none;
}

// Asks in the same order as drawEntryIcon, but always for the closed icon, so opening an entry
// does not shift its label. The bitmap itself is not used beyond the test that there is one.
int32 GTreeViewerBase::getIconWidth (GTreeEntry* entry)
{
	if ((flags & kNoIcons) || !entry)
		return 0;
	UBitmap* bitmap = nullptr;
	if (informer && entry->getObject ())
	{
		// A negative answer means no icon at all, a positive one reserves the icon's width, and 0
		// leaves the decision to the entry's icon and then to whether it has children.
		const int32 answer = informer->getObjectIcon (entry->getObject (), false, bitmap);
		if (answer < 0)
			return 0;
		if (answer > 0)
			return kIconWidth;
	}
	if (informer && informer->getEntryIcon (entry, false, bitmap) && bitmap)
		return kIconWidth;
	return entry->hasChildren () ? kIconWidth : 0;
}

// Counts the rows shown below an expanded entry; a collapsed one gives 0. With lastOnly the
// subtree of the last shown child is left out. If A shows 2 rows below it and its last sibling B
// shows 3, the result is 1 + 2 + 1 = 4 instead of 7.
int32 GTreeViewerBase::countVisibleDescendants (GTreeEntry* entry, bool lastOnly)
{
	if (!entry || !entry->testFlag (GTreeEntry::kExpanded))
		return 0;
	const bool leaves = (flags & kShowLeaves) != 0;
	auto shown = [&] (GTreeEntry* child) {
		// Must match what the row walk shows: without kShowLeaves, entries without children take
		// no row and must not be counted.
		return (!informer || informer->acceptEntry (child)) && (leaves || child->hasChildren ());
	};
	// The last child that is shown adds no rows of its own to the line.
	GTreeEntry* last = nullptr;
	for (GTreeEntry* child = entry->getFirstChild (); child; child = child->getNextSibling ())
		if (shown (child))
			last = child;
	int32 count = 0;
	for (GTreeEntry* child = entry->getFirstChild (); child; child = child->getNextSibling ())
	{
		if (!shown (child))
			continue;
		count++;
		// The recursion passes false because every row below an earlier child lies between the
		// entry and its last child.
		if (child->getFirstChild () && !(lastOnly && child == last))
			count += countVisibleDescendants (child, false);
	}
	return count;
}

// The point is the top left of the entry's icon; the box lies to its left, in the indent. A scheme
// size of 0 or less, or no scheme, falls back to 9. With rows of 16 and a height of 9 the box
// starts 3 pixels down.
URect GTreeViewerBase::getExpandBoxRect (const UPoint& point)
{
	UScheme* scheme = getScheme ();
	int32 width = scheme ? scheme->getSize (17) : 0;
	int32 height = scheme ? scheme->getSize (18) : 0;
	if (width <= 0)
		width = 9;
	if (height <= 0)
		height = 9;
	const int32 left = point.x + (kIconWidth - width) / 2 - (indent - 1);
	const int32 top = point.y + (rowHeight - height) / 2;
	return URect (left, top, left + width, top + height);
}

void GTreeViewerBase::drawExpandBox (UDrawPort& port, const UPoint& point, bool expanded)
{
	const TreeDrawStyle* style = informer ? &informer->getStyle () : nullptr;
	UBitmap* bitmap = style ? (expanded ? style->expandSecond : style->expandFirst) : nullptr;
	if (bitmap)
	{
		// The style's picture gets the whole indent-wide cell left of the icon, not the smaller
		// box rectangle used for the triangle.
		const URect cell (point.x - indent, point.y, point.x, point.y + rowHeight);
		port.drawBitmapRect (bitmap, URect (0, 0, bitmap->getWidth (), bitmap->getHeight ()), cell, 0);
		return;
	}
	// The disclosure mark: a triangle pointing right, or down when expanded,
	// filled with the second colour and outlined in the line colour.
	const URect box = getExpandBoxRect (point);
	// For a 9 by 9 box at the origin the expanded mark is (0,2), (8,2), (4,7) and the collapsed
	// one (2,0), (7,4), (2,8).
	UPolygon mark;
	if (expanded)
	{
		mark.addPoint (box.left, box.top + 2);
		mark.addPoint (box.right - 1, box.top + 2);
		mark.addPoint ((box.left + box.right - 1) / 2, box.bottom - 2);
	}
	else
	{
		mark.addPoint (box.left + 2, box.top);
		mark.addPoint (box.right - 2, (box.top + box.bottom - 1) / 2);
		mark.addPoint (box.left + 2, box.bottom - 1);
	}
	port.setBrush (UBrush (styleColor (TreeDrawStyle::kDisclosureSecond)));
	port.setPen (UPen (styleColor (TreeDrawStyle::kTreeLines)));
	port.fillPolygon (mark);
	port.framePolygon (mark);
}

void GTreeViewerBase::drawFolderIcon (UDrawPort& port, const UPoint& point, bool open)
{
	// The skin's folder pictures when it has them, in the icon's cell.
	if (auto& skinBitmap = uiServices ().skinBitmap)
		if (UBitmap* picture = skinBitmap (open ? "kIconGenericOpenFolder" : "kIconGenericClosedFolder"))
		{
			const URect cell (point.x, point.y, point.x + kIconWidth, point.y + rowHeight);
			port.drawBitmapRect (picture, URect (0, 0, picture->getWidth (), picture->getHeight ()), cell, 0);
			return;
		}
	const int32 b = point.x;
	// The drawn folder is 12 pixels high and centred in the row: with rows of 16 it starts 2
	// pixels down.
	const int32 c = point.y + (rowHeight - 12) / 2;
	port.setBrush (UBrush (styleColor (TreeDrawStyle::kFolderFill)));
	port.setPen (UPen (styleColor (TreeDrawStyle::kTreeLines)));
	static const int32 body[][2] = {{3, 12}, {17, 12}, {17, 3}, {8, 3}, {8, 0}, {3, 0}, {3, 12}};
	treeDrawPolygon (port, body, 7, b, c);
	if (!open)
	{
		treeDrawLine (port, b + 17, c + 4, b + 4, c + 4);
		// Continues from the end of the line before it, as does the lineTo after the next line.
		port.lineTo (UPoint (b + 4, c + 10));
	}
	treeDrawLine (port, b + 3, c + 11, b + 16, c + 11);
	port.lineTo (UPoint (b + 16, c + 4));
	// The flap comes last because its fill has to cover the lower part of the body.
	if (open)
	{
		static const int32 flap[][2] = {{3, 12}, {0, 6}, {14, 6}, {17, 12}};
		treeDrawPolygon (port, flap, 4, b, c);
	}
}

// Tries the object's icon, the entry's icon, the style's folder bitmaps and at last the drawn
// folder. Returns whether anything was drawn.
bool GTreeViewerBase::drawEntryIcon (UDrawPort& port, const UPoint& point, GTreeEntry* entry)
{
	if ((flags & kNoIcons) || !entry)
		return false;
	bool open = entry->testFlag (GTreeEntry::kOpened);
	// In a GTreeViewer the picture follows the expanded state instead of kOpened when leaves are
	// shown and the entry has children. With kAllExpanded it is always the closed one.
	if (isTypeOf ("GTreeViewer", true) && ((flags & kAllExpanded) || ((flags & kShowLeaves) && entry->hasChildren ())))
		open = !(flags & kAllExpanded) && entry->testFlag (GTreeEntry::kExpanded);
	UBitmap* bitmap = nullptr;
	int32 objectAnswer = 0;
	if (informer && entry->getObject ())
	{
		objectAnswer = informer->getObjectIcon (entry->getObject (), open, bitmap);
		if (objectAnswer < 0)
			return false;
	}
	// When the informer answers false, whatever it may have put into the bitmap is dropped, so the
	// style's folder is used instead.
	if (!bitmap && informer && !informer->getEntryIcon (entry, open, bitmap))
		bitmap = nullptr;
	if (!bitmap && informer)
	{
		const TreeDrawStyle& style = informer->getStyle ();
		// An open entry also gets the closed picture when the style has no open one.
		bitmap = open && style.openFolder ? style.openFolder : style.closedFolder;
	}
	if (bitmap)
	{
		const URect cell (point.x, point.y, point.x + kIconWidth, point.y + rowHeight);
		port.drawBitmapRect (bitmap, URect (0, 0, bitmap->getWidth (), bitmap->getHeight ()), cell, 0);
		return true;
	}
	if (!entry->hasChildren ())
		return false;
	drawFolderIcon (port, point, open);
	return true;
}

// Returns the width used from the cell's left edge, icon plus text; drawRow places the informer's
// extra drawing after it. drawingHighlighted may still be set on return, and the callers clear it.
int32 GTreeViewerBase::drawEntryLabel (UDrawPort& port, const URect& cell, GTreeEntry* entry, bool noHighlight,
                                       bool focusFrame)
{
	GTree* tree = getTree ();
	const char16* name = tree ? tree->getEntryName (entry) : nullptr;
	const int32 w = getIconWidth (entry);
	int32 t = 0;
	URect text (cell);
	if (name && *name)
	{
		GTreeSelection* entries = getTreeSelection ();
		const bool dropTarget = informer && informer->getDropTarget () == entry;
		// A drop target is highlighted like a selected entry, and its colour wins when the entry
		// is both. noHighlight turns off both.
		const bool highlighted =
		    !noHighlight && ((entries && entries->getEntries ().contains (entry)) || dropTarget);
		drawingHighlighted = highlighted;
		UFont* font = getEntryFont ();
		if (font)
			port.setFont (*font);
		// Measured after the font is set, because the width depends on the port's font. An icon of
		// 20 and a text of 50 give t = 54, a fill from 20 to 75 and a result of 74.
		t = port.getStringWidth (name) + 4;
		if (highlighted)
		{
			port.setBrush (UBrush (styleColor (dropTarget ? TreeDrawStyle::kDropTarget : TreeDrawStyle::kLabelSelection)));
			port.drawRect (URect (cell.left + w, cell.top, cell.left + w + t + 1, cell.bottom));
		}
		// The width test matters: drawEntryIcon could still find a style folder for an entry that
		// getIconWidth gave no room.
		if (w >= 1)
		{
			drawEntryIcon (port, UPoint (cell.left, cell.top), entry);
			text.left += w;
		}
		if (font && highlighted)
		{
			// The colour is changed on a copy, so the entry font stays as it was; the port gets
			// that font back after the text.
			UFont selected (*font);
			selected.setColor (styleColor (TreeDrawStyle::kSelectedText));
			port.setFont (selected);
		}
		port.drawString (name, text, kTextLeft, 2);
		if (font)
			port.setFont (*font);
	}
	else if (w >= 1)
		drawEntryIcon (port, UPoint (cell.left, cell.top), entry);
	// An entry with neither icon nor text gets no frame.
	if (focusFrame && entry == focus && w + t >= 1 && (hasFocus () || (flags & kFocusFrameAlways)))
	{
		port.setPen (UPen (styleColor (TreeDrawStyle::kFocusFrame)));
		port.frameRect (URect (cell.left + w, cell.top, cell.left + w + t + 1, cell.bottom));
	}
	return w + t;
}

void GTreeViewerBase::drawRowBackgrounds (UDrawPort& port, const URect& area)
{
	if (!(flags & (kRowLines | kFullWidthSelection)))
		return;
	const int32 width = std::min (area.right, getWidth ());
	if (flags & kFullWidthSelection)
		port.setBrush (UBrush (styleColor (TreeDrawStyle::kSelectedFill)));
	port.setPen (UPen (styleColor (TreeDrawStyle::kGrid)));
	GTreeSelection* entries = getTreeSelection ();
	// The caller owns the new iterator. Rows above the area are walked as well, since a row's
	// position follows from its number.
	std::unique_ptr<GTreeIterator> rows (newRowIterator ());
	for (int32 row = 0; rows && !rows->atEnd (); row++)
	{
		GTreeEntry* entry = rows->next ();
		const int32 top = rowToY (row);
		const int32 bottom = rowToY (row + 1);
		if ((flags & kFullWidthSelection) && entries && entries->getEntries ().contains (entry))
		{
			const URect band = treeDrawCommon (URect (0, top, width, bottom), area);
			if (!band.isEmpty ())
				port.drawRect (band);
		}
		// The line lies on the first pixel of the next row, which is why drawTreeColumn starts its
		// cells one pixel lower with kRowLines.
		if ((flags & kRowLines) && bottom >= area.top)
			treeDrawLine (port, area.right, bottom, area.left, bottom);
		if (area.bottom < bottom)
			break;
	}
}

void GTreeViewerBase::drawViewerBackground (UDrawPort& port, const URect& area)
{
	if (!(flags & kTransparent) && informer)
		if (UBrush* brush = informer->getBackgroundBrush ())
		{
			port.setBrush (*brush);
			port.drawRect (area);
		}
	// The order sets what lies on top: selection bars and row lines are painted over the column
	// lines, and the labels come later.
	drawColumnLines (port, area);
	drawRowBackgrounds (port, area);
}

void GTreeViewerBase::drawColumnLines (UDrawPort& port, const URect& area)
{
	if (!(flags & kColumnLines) || !columns || columns->countVisible () < 2)
		return;
	port.setPen (UPen (styleColor (TreeDrawStyle::kGrid)));
	int32 x = 0;
	const int32 count = columns->countVisible ();
	for (int32 i = 0; i < count; i++)
	{
		// Each line takes the last pixel of its column: widths 100 and 60 give lines at 99 and,
		// with kLastColumnLine, at 159.
		x += columns->getVisibleColumn (i)->getWidth ();
		if (i == count - 1 && !(flags & kLastColumnLine))
			break;
		if (x >= area.left)
			treeDrawLine (port, x - 1, area.top, x - 1, area.bottom);
		if (x > area.right)
			break;
	}
}

//------------------------------------------------------------------------
// GTreeViewer
//------------------------------------------------------------------------
void GTreeViewer::draw (const URect& area)
{
	{
		// The inner block ends the port's life before UView::draw works on the same view.
		UDrawPort port (this);
		drawViewerBackground (port, area);
		if (columns && columns->countVisible () > 1)
		{
			int32 left = 0;
			for (int32 i = 0; i < columns->countVisible (); i++)
			{
				UColumn* column = columns->getVisibleColumn (i);
				// Leaves the column line's pixel out of the cells so that their drawing does not
				// cover it.
				const int32 right = left + column->getWidth () - ((flags & kColumnLines) ? 1 : 0);
				if (right >= area.left)
					drawTreeColumn (port, URect (left, 0, right, getHeight ()), area, column->getNumber ());
				left += column->getWidth ();
				if (left > getWidth () || left > area.right)
					break;
			}
		}
		else
			drawTreeColumn (port, URect (0, 0, getWidth (), getHeight ()), area, -1);
		drawingHighlighted = false;
	}
	UView::draw (area);
}

// Walks the whole tree once per column. A column of -1 means there are no separate columns, and
// the cell is then the name cell.
void GTreeViewer::drawTreeColumn (UDrawPort& port, const URect& columnRect, const URect& area, int32 column)
{
	GTree* tree = getTree ();
	if (!tree)
		return;
	const int32 nameColumn = informer ? informer->getNameColumn () : 0;
	const bool nameCell = column < 0 || column == nameColumn;
	const bool treeLines = !(flags & kNoTreeLines);
	const bool rootShown = !(flags & kHideRoot);
	GTreeIterator rows (*tree, (flags & kShowLeaves) ? 57 : 58);
	// A hidden root is still walked, one row above the top and numbered -1. With a margin of 2 and
	// rows of 16 it sits at -14, and its first child lands at 2 as row 0.
	int32 y = rootShown ? topMargin : topMargin - rowHeight;
	int32 row = rootShown ? 0 : -1;
	const int32 half = rowHeight / 2;
	while (!rows.atEnd ())
	{
		// The depth must be read before next, which moves the iterator on.
		const int32 depth = rows.getDepth ();
		GTreeEntry* entry = rows.next ();
		if (!entry)
			break;
		const int32 x = nameCell ? depth * indent + leftMargin + columnRect.left : columnRect.left;
		const bool inArea = area.top < y + rowHeight;
		if (nameCell && treeLines && depth > 0 && inArea)
		{
			const int32 lineY = y + half;
			port.setPen (UPen (styleColor (GTreeInformerStyle::kTreeLines)));
			// Starts at the parent's vertical line, which runs 10 pixels right of the parent's own
			// x, one indent to the left.
			treeDrawLine (port, x - indent + 10 + (lineY % 2 != 0 ? 1 : 0), lineY, x, lineY);
		}
		if (nameCell && isExpandable (entry))
		{
			// A negative count means none is cached. The cached number leaves out the last child's
			// subtree, so it is a line length and not the number of all rows below. It is capped
			// at 32767 to fit int16.
			int32 below = entry->getRowCount ();
			if (below < 0)
			{
				below = countVisibleDescendants (entry, true);
				entry->cacheRowCount (int16 (std::min (below, 32767)));
			}
			// Not tied to inArea: an entry above the area can have a line that reaches into it.
			if (below > 0 && treeLines)
			{
				int32 start = std::max (depth == 0 && !rootShown ? y : y + rowHeight, area.top);
				// Ends in the middle of the last child's row. For y 32, rows of 16 and 4 rows
				// below, the line runs from 48 to 104, and the fourth row spans 96 to 112.
				int32 end = y + rowHeight + below * rowHeight - half;
				// Both ends are rounded down to even pixels, so 23 becomes 22; a line left without
				// length is not drawn.
				start &= ~1;
				end &= ~1;
				if (start < end)
				{
					port.setPen (UPen (styleColor (GTreeInformerStyle::kTreeLines)));
					treeDrawLine (port, x + 10, start, x + 10, end);
				}
			}
			if (depth > 0 && inArea && !(flags & kAllExpanded))
				drawExpandBox (port, UPoint (x, y + ((flags & kRowLines) ? 1 : 0)), entry->testFlag (GTreeEntry::kExpanded));
		}
		if (inArea && (depth > 0 || rootShown))
		{
			URect cell (x, y, columnRect.right, y + rowHeight);
			if (flags & kRowLines)
				cell.top += 1;
			URect saved;
			port.getClipRect (saved);
			// Long labels and the informer's drawing stay inside the cell and the previous clip,
			// which is put back before the next row.
			port.setClipRect (treeDrawCommon (cell, saved));
			if (!nameCell)
			{
				if (informer)
					informer->drawEntry (entry, port, cell, column, row);
			}
			else
				drawEntryLabel (port, cell, entry, false, true);
			drawingHighlighted = false;
			port.setClipRect (saved);
		}
		// Rows only move down, so the walk can end once a row starts more than one row height
		// below the area.
		if (area.bottom < y - rowHeight)
			break;
		y += rowHeight;
		row++;
	}
}

//------------------------------------------------------------------------
// Folder viewer rows
//------------------------------------------------------------------------
void GTreeViewerBase::drawRow (UDrawPort& port, GTreeEntry* entry, int32 y, int32 right, bool noHighlight)
{
	if (!entry)
		return;
	URect saved;
	port.getClipRect (saved);
	const URect band (0, y, right, y + rowHeight);
	port.setClipRect (treeDrawCommon (band, saved));
	const int32 row = yToRow (y);
	GTreeSelection* entries = getTreeSelection ();
	const bool fullRow = (viewerFlags & kFullRowSelect) != 0;
	// Filled before the cells, since their text and icons go on top.
	if (!noHighlight && fullRow && entries && entries->getEntries ().contains (entry))
	{
		drawingHighlighted = true;
		port.setBrush (UBrush (styleColor (TreeDrawStyle::kLabelSelection)));
		port.drawRect (URect (0, y, getWidth (), y + rowHeight));
	}
	const bool focusCell = entry == focus && hasFocus ();
	if (columns && columns->countVisible () > 1)
	{
		const int32 nameColumn = informer ? informer->getNameColumn () : 0;
		int32 x = 0;
		for (int32 i = 0; i < columns->countVisible (); i++)
		{
			UColumn* column = columns->getVisibleColumn (i);
			const int32 number = column->getNumber ();
			const URect cell (x, y, x + column->getWidth () - 1, y + rowHeight);
			// Computed from the saved clip each time, because cells do not overlap and narrowing
			// the previous cell's clip would leave nothing.
			port.setClipRect (treeDrawCommon (treeDrawCommon (cell, band), saved));
			if (editControl && editColumn == number && editorRow == row)
			{
				// The open editor is a subview: it draws itself over the cell.
			}
			else if (number == nameColumn)
			{
				const int32 iconWidth = getIconWidth (entry);
				bool drawn = false;
				if (entry->getObject () && informer)
				{
					URect text (cell);
					if (iconWidth > 0)
						text.left = x + leftMargin + iconWidth + 3;
					// For an entry with an object the informer may draw the name itself, in the
					// space right of the icon. If it declines, drawEntryLabel draws icon and text
					// together.
					drawn = informer->drawEntry (entry, port, text, number, row);
					if (drawn && iconWidth > 0)
						drawEntryIcon (port, UPoint (x + leftMargin, y), entry);
				}
				// Next to other columns the label is highlighted only in full-row mode, including
				// when it is the drop target.
				if (!drawn)
					drawEntryLabel (port, URect (x + leftMargin, y, cell.right, cell.bottom), entry, noHighlight || !fullRow,
					                false);
			}
			else if (informer)
				informer->drawEntry (entry, port, cell, number, row);
			if (focusCell && number == editColumn)
			{
				port.setPen (UPen (styleColor (TreeDrawStyle::kFocusFrame)));
				port.frameRect (cell);
			}
			x += column->getWidth ();
			if (x > right)
				break;
		}
	}
	else
	{
		const URect whole (0, y, getWidth (), y + rowHeight);
		// Replaces the narrower band: without several columns the row is drawn over the view's
		// full width, whatever right is.
		port.setClipRect (treeDrawCommon (whole, saved));
		const int32 width = drawEntryLabel (port, URect (leftMargin, y, getWidth (), y + rowHeight), entry, noHighlight, false);
		if (focusCell)
		{
			port.setPen (UPen (styleColor (TreeDrawStyle::kFocusFrame)));
			port.frameRect (whole);
		}
		if (informer)
			informer->drawEntry (entry, port, URect (leftMargin + width + 11, y, getWidth (), y + rowHeight), -1, row);
	}
	drawingHighlighted = false;
	port.setClipRect (saved);
}
