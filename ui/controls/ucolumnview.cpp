#include "ui/controls/ucolumnview.h"

#include "components/applicationservices.h"
#include "core/bitset.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ucolumnscontroller.h"
#include "ui/desktop/uactivewindowscope.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/usprite.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <cstdlib>
#include <string>

DEFINE_FCLASS (UColumnView, &UView::metaClass, 0);

namespace
{

// Column edges summed from stored widths: in 64 bits, kept within 32.
int32 columnEdge (int64 v)
{
	return v > 0x3FFFFFFF ? 0x3FFFFFFF : (v < -0x3FFFFFFF ? -0x3FFFFFFF : int32 (v));
}

int32 columnLightness (const UColor& c)
{
	int32 r = c.red >> 8, g = c.green >> 8, b = c.blue >> 8;
	return (std::max ({r, g, b}) + std::min ({r, g, b})) / 2;
}

// Draws a bitmap into the rectangle as large as fits with its aspect ratio
// kept, centred.
void columnDrawFitted (UDrawPort& port, UBitmap* bitmap, const URect& rect)
{
	int32 bw = bitmap->getWidth (), bh = bitmap->getHeight ();
	if (bw < 1 || bh < 1 || rect.isEmpty ())
		return;
	double scale = std::min (double (rect.getWidth ()) / bw, double (rect.getHeight ()) / bh);
	int32 w = std::max (1, int32 (bw * scale)), h = std::max (1, int32 (bh * scale));
	int32 x = rect.left + (rect.getWidth () - w) / 2, y = rect.top + (rect.getHeight () - h) / 2;
	port.drawBitmapRect (bitmap, URect (0, 0, bw, bh), URect (x, y, x + w, y + h), 0);
}

} // namespace

UColumnView::UColumnView (const URect& frame, UColumnList* list, UView* follow)
: UView (frame), followView (follow), columns (list)
{
	if (UScheme* scheme = getScheme ())
		font = scheme->getFont (13);
	if (columns)
	{
		columns->addRef ();
		columns->addDependent (this);
	}
	if (followView)
	{
		followView->addRef ();
		followView->addDependent (this);
	}
}

UColumnView::UColumnView (const UColumnView& other)
: UView (other), followView (other.followView), resizeColumn (other.resizeColumn), pressColumn (other.pressColumn),
  columns (other.columns), font (other.font), viewFlags (other.viewFlags), background (other.background)
{
	if (columns)
	{
		columns->addRef ();
		columns->addDependent (this);
	}
	if (followView)
	{
		followView->addRef ();
		followView->addDependent (this);
	}
}

UColumnView::~UColumnView ()
{
	if (columns)
	{
		columns->saveSettings ();
		columns->removeDependent (this);
		columns->release ();
	}
	if (followView)
	{
		followView->removeDependent (this);
		followView->release ();
	}
}

void UColumnView::setColumnList (UColumnList* list)
{
	if (list == columns)
		return;
	if (columns)
	{
		columns->removeDependent (this);
		columns->release ();
	}
	columns = list;
	resizeColumn = pressColumn = nullptr;
	if (columns)
	{
		columns->addRef ();
		columns->addDependent (this);
	}
	if (isAttached ())
		repaint ();
}

void UColumnView::repaint ()
{
	invalidate ();
	UWindow* window = getWindow ();
	if (window && !window->isCollectingUpdates () && isVisible ())
		window->redraw ();
}

void UColumnView::setBackground (const UBrush& brush)
{
	background = brush;
	viewFlags |= kOwnBackground;
}

UColumn* UColumnView::columnAt (const UPoint& where) const
{
	if (!columns || where.x < 0 || where.y < 0 || where.x >= getWidth () || where.y >= getHeight ())
		return nullptr;
	int32 index = columns->visibleIndexAt (where.x);
	return index < 0 ? nullptr : columns->getVisibleColumn (index);
}

//--- Dependencies -------------------------------------------------------------------

void UColumnView::updateFrom (CmObject* sender, int32 message)
{
	if (columns && sender == columns)
	{
		if (message == kDestroyed)
			return;
		repaint ();
		return;
	}
	if (followView && sender == followView && message == kClientSizeChanged)
		followResized ();
}

void UColumnView::followResized ()
{
	int32 width = followView->getFrame ().getWidth ();
	if (columns && columns->countVisible () < 2)
		width += 30;
	if (width == getFrame ().getWidth ())
		return;
	URect r (getFrame ());
	r.right = r.left + width;
	setFrame (r, true);
}

//--- Drawing ----------------------------------------------------------------------

void UColumnView::drawCell (UDrawPort& port, const URect& cell, UColumn* column)
{
	UScheme* scheme = getScheme ();
	if (!scheme)
		return;
	URect savedClip;
	port.getClipRect (savedClip);
	scheme->drawRaisedFrame (port, cell);
	if (column && columns)
	{
		URect text (cell);
		if (columns->hasFlag (UColumnList::kSorting) && column->getNumber () == columns->getSortColumn ())
		{
			scheme->drawTriangleMark (port, Point (cell.left, cell.top), columns->isDescending ());
			text.left = std::min (text.right, cell.left + cell.getHeight ());
		}
		URect clip (cell);
		clip.right -= 5;
		port.setClipRect (UDrawPort::intersect (clip, savedClip));
		bool drawn = false;
		if (column->getFlags () & UColumn::kBitmapTitle)
		{
			String name (column->getTitle ());
			name.removeChars (u" ");
			name.toMultiByte ();
			std::string key = std::string ("bmColumn") + name.text8 ();
			if (UIDescription* description = UIWizard::current ().getDescription ())
				if (UBitmap* bitmap = description->getBitmap (key.c_str ()))
				{
					columnDrawFitted (port, bitmap, text);
					drawn = true;
				}
		}
		if (!drawn)
			scheme->drawLabel (port, text, column->getDisplayTitle ().text16 ());
	}
	port.setClipRect (savedClip);
}

void UColumnView::draw (const URect& area)
{
	if (!columns)
		return;
	UDrawPort port (this);
	UScheme* scheme = getScheme ();
	if (!scheme)
		return;
	UView* scroll = findScrollView (3);
	auto* scrollView = FCast<UScrollView> (scroll);
	if (!scrollView || !(scrollView->getStyle () & UScrollView::kNoScreenCopy))
	{
		UWindow* window = getWindow ();
		if (UBrush* back = window ? window->getBackground () : getBackground ())
		{
			port.setBrush (*back);
			port.drawRect (area);
			// Text too close to the background in lightness is turned
			// around, once and for good.
			int32 lb = columnLightness (back->getColor ());
			int32 lt = columnLightness (font.getColor ());
			if (std::abs (lb - lt) <= 79)
			{
				int32 h = 0, s = 0, l = 0;
				font.getColor ().getHueSatLum (h, s, l);
				UColor turned (font.getColor ());
				turned.setHueSatLum (h, s, 255 - lb);
				font.setColor (turned);
			}
		}
	}
	port.setFont (font);
	URect client (0, 0, getWidth (), getHeight ());
	if (viewFlags & kOwnBackground)
	{
		port.setBrush (background);
		port.drawRect (client);
	}
	int32 visible = columns->countVisible ();
	if (visible == 0)
	{
		drawCell (port, client, nullptr);
		return;
	}
	int32 gap = scheme->getSize (16);
	int32 shorten = gap < 0 ? -gap : 0;
	URect savedClip;
	port.getClipRect (savedClip);
	int32 left = 0;
	for (int32 i = 0; i < visible; i++)
	{
		UColumn* column = columns->getVisibleColumn (i);
		URect cell (left, 0, 0, client.bottom);
		cell.right = visible >= 2 ? columnEdge (int64 (left) - shorten + column->getWidth ()) : client.right;
		if (i > 0 && gap > 0)
			cell.left += gap;
		if (i == visible - 1)
			cell.right += shorten;
		port.setClipRect (savedClip);
		drawCell (port, cell, column);
		left = columnEdge (int64 (cell.right) + shorten);
		if (left > client.right)
			break;
	}
	port.setClipRect (savedClip);
	if (left < client.right)
		drawCell (port, URect (left, 0, client.right, client.bottom), nullptr);
}

//--- Mouse ---------------------------------------------------------------------------

bool UColumnView::onMouseEnter (const UPoint& where)
{
	onMouseMove (where);
	return true;
}

bool UColumnView::onMouseMove (const UPoint& where)
{
	if ((viewFlags & kInMouseDown) || !columns)
		return true;
	UColumn* under = nullptr;
	if (columns->count () < 2)
	{
		under = columns->getVisibleColumn (0);
	}
	else
	{
		UColumn* oldResize = resizeColumn;
		UColumn* oldPress = pressColumn;
		resizeColumn = pressColumn = nullptr;
		int32 a = 0;
		int32 x = where.x;
		for (int32 i = 0; UColumn* c = columns->getVisibleColumn (i); i++)
		{
			int32 b = columnEdge (int64 (a) + c->getWidth ());
			if (a <= x && x <= b && !under)
				under = c;
			if (columns->hasFlag (UColumnList::kResizable) && b - 3 <= x && x <= b + 3 &&
			    !(c->getFlags () & UColumn::kFixedWidth))
			{
				resizeColumn = c;
				break;
			}
			if (((columns->hasFlag (UColumnList::kMovable) && c->isMovable ()) ||
			     (columns->hasFlag (UColumnList::kSorting) && c->isSortable ())) &&
			    a < x && x < b)
			{
				pressColumn = c;
				break;
			}
			if (x < b + 3)
				break;
			a = b;
		}
		bool oldMovable = oldPress && oldPress->isMovable () && columns->hasFlag (UColumnList::kMovable);
		if (resizeColumn)
		{
			if (!oldResize)
				setCursorByName ("split-horizontal");
		}
		else if (pressColumn && pressColumn->isMovable () && columns->hasFlag (UColumnList::kMovable))
		{
			if (!oldMovable)
				setCursorByName ("movehand");
		}
		else if (oldResize || oldMovable)
			restoreCursor ();
	}
	if (under)
		setTooltip (under->getTooltip ().isEmpty () ? under->getDisplayTitle ().text16 () : under->getTooltip ().text16 ());
	return true;
}

bool UColumnView::onMouseLeave (const UPoint& where)
{
	if (viewFlags & kInMouseDown)
		return true;
	if (resizeColumn || pressColumn)
		restoreCursor ();
	resizeColumn = pressColumn = nullptr;
	return true;
}

bool UColumnView::onMouseDown (const UPoint& where)
{
	if (!columns)
		return true;
	auto keep = sharePtr (this);
	viewFlags |= kInMouseDown;
	if (resizeColumn)
	{
		UController* controller = UController::instance ();
		if (controller && controller->isDoubleClick ())
		{
			if (IColumnWidthProvider* provider = columns->getWidthProvider ())
			{
				UScheme* scheme = UScheme::getDefault ();
				int32 wanted = provider->getOptimalColumnWidth (resizeColumn->getNumber ()) +
				               2 * (scheme ? scheme->getSize (0) : 0);
				applyWidth (resizeColumn, std::max (wanted, resizeColumn->getMinWidth ()));
			}
		}
		else
			resizeDrag (where);
	}
	else if (columns->hasFlag (UColumnList::kMovable) || columns->hasFlag (UColumnList::kSorting))
		onColumnClick (where);
	viewFlags &= ~kInMouseDown;
	return true;
}

void UColumnView::applyWidth (UColumn* column, int32 width)
{
	if (width == column->getWidth ())
		return;
	UWindow* window = getWindow ();
	if (window)
		window->collectUpdates (true);
	column->setWidth (width);
	columns->notifyChanged (kChanged);
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->flushDeferred (nullptr);
	if (window)
	{
		window->collectUpdates (false);
		window->redraw ();
	}
}

void UColumnView::resizeDrag (const UPoint& where)
{
	UActiveWindowScope active (this);
	UColumn* column = resizeColumn;
	int32 startWidth = column->getWidth ();
	URect visible;
	getVisibleRect (visible);
	int32 startVisibleLeft = visible.left;
	UPoint last (where);
	int32 startX = where.x;
	UController* controller = UController::instance ();
	while (getMouseButtons () != 0 && controller && controller->trackStep ())
	{
		UPoint mouse;
		if (!getMousePosition (mouse))
			continue;
		if (mouse.x < visible.left || mouse.x >= visible.right)
		{
			makeRectVisible (URect (mouse.x, 0, mouse.x + 1, 1), 0);
			getVisibleRect (visible);
		}
		if (mouse == last)
			continue;
		last = mouse;
		int32 moved = mouse.x - startX + (visible.left - startVisibleLeft);
		int32 width = std::max (columnEdge (int64 (startWidth) + moved), column->getMinWidth ());
		if (width != column->getWidth ())
		{
			applyWidth (column, width);
			getVisibleRect (visible);
		}
	}
}

bool UColumnView::waitForDrag (const UPoint& start)
{
	UController* controller = UController::instance ();
	while (getMouseButtons () != 0 && controller && controller->trackStep ())
	{
		UPoint mouse;
		if (getMousePosition (mouse) && (std::abs (mouse.x - start.x) > 3 || std::abs (mouse.y - start.y) > 3))
			return true;
	}
	return false;
}

void UColumnView::onColumnClick (const UPoint& where)
{
	if (!columns || columns->count () == 0)
		return;
	UColumn* column = pressColumn;
	if (!column && columns->count () == 1)
		column = columns->getVisibleColumn (0);
	if (!column)
		return;
	bool movable = pressColumn && pressColumn->isMovable () && columns->hasFlag (UColumnList::kMovable);
	if (columns->hasFlag (UColumnList::kSorting) && column->isSortable ())
	{
		// A press that turns into a drag of a movable column moves it;
		// anything else is a click that sorts.
		if (!movable || !waitForDrag (where))
		{
			columns->clickSortColumn (column->getNumber ());
			return;
		}
	}
	if (movable)
		moveDrag (where, pressColumn);
}

void UColumnView::drawDragImage (UDrawPort& port, USprite& sprite)
{
	auto* header = static_cast<UColumnView*> (sprite.getClient ());
	if (!header)
		return;
	UScheme* scheme = header->getScheme ();
	if (scheme)
		port.setFont (scheme->getFont (13));
	URect cell (0, 0, sprite.getSize ().getWidth (), sprite.getSize ().getHeight ());
	auto* scrollView = FCast<UScrollView> (header->findScrollView (3));
	if (!scrollView || !(scrollView->getStyle () & UScrollView::kTransparentContent))
	{
		UWindow* window = header->getWindow ();
		if (UBrush* back = window ? window->getBackground () : nullptr)
		{
			port.setBrush (*back);
			port.drawRect (cell);
		}
	}
	header->drawCell (port, cell, header->pressColumn);
}

void UColumnView::moveDrag (const UPoint& where, UColumn* column)
{
	UActiveWindowScope active (this);
	int32 left = 0, right = 0;
	int32 from = columns->positionOf (column);
	columns->getColumnExtentAt (from, left, right);
	USprite sprite (this, URect (left, 0, right, getHeight ()), drawDragImage, where, this);
	sprite.show ();
	URect visible;
	getVisibleRect (visible);
	UPoint last (where);
	int32 offset = 0;
	UController* controller = UController::instance ();
	while (getMouseButtons () != 0 && controller && controller->trackStep ())
	{
		if (controller->isUserCancelPending ())
		{
			offset = 0;
			break;
		}
		UPoint mouse;
		if (!getMousePosition (mouse))
			continue;
		if (mouse.x < visible.left || mouse.x >= visible.right)
		{
			makeRectVisible (URect (mouse.x, 0, mouse.x + 1, 1), 0);
			getVisibleRect (visible);
		}
		if (mouse.x == last.x)
			continue;
		offset += mouse.x - last.x;
		last = mouse;
		sprite.moveTo (UPoint (where.x + offset, where.y));
	}
	sprite.hide ();
	if (offset == 0)
		return;
	int32 newLeft = left + offset;
	int32 k = 0;
	if (newLeft >= 0)
	{
		int32 n = columns->count ();
		k = n;
		int64 sum = 0;
		for (int32 i = 0; i < n; i++)
		{
			UColumn* c = columns->columnAt (i);
			if (!c->isVisible ())
				continue;
			sum += c->getWidth ();
			if (sum > newLeft)
			{
				k = i + 1;
				break;
			}
		}
	}
	int32 target = from < k ? k - 1 : k;
	columns->moveColumn (from, target);
}

//--- Context menu ------------------------------------------------------------------

int32 UColumnView::buildContextMenu (FMessage* message)
{
	auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
	if (!menu)
		return 0;
	if (!columns)
		return 2;
	int32 added = 0;
	for (int32 i = 0; i < columns->count (); i++)
	{
		UColumn* c = columns->columnAt (i);
		if (!c->isHideable ())
			continue;
		UMenuItem* item = menu->appendItem (c->getDisplayTitle ().text16 (), kTagFirstColumn + c->getNumber (), this,
		                                    UMenuItem::kEnabled);
		if (item)
			item->setChecked (c->isVisible ());
		added++;
	}
	if (added == 0)
		return 2;
	if (added > 1)
	{
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		menu->appendItem (getTranslatedLiteral ("Show All"), kTagShowAll, this, UMenuItem::kEnabled);
		menu->appendItem (getTranslatedLiteral ("Hide All"), kTagHideAll, this, UMenuItem::kEnabled);
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		menu->appendItem (getTranslatedLiteral ("More..."), kTagMore, this, UMenuItem::kEnabled);
	}
	return 1;
}

int32 UColumnView::selectMenu (FMessage* message)
{
	if (!columns)
		return 0;
	int32 tag = int32 (message->getInt ("Tag"));
	if (tag >= kTagFirstColumn && tag < kTagFirstColumn + columns->count ())
	{
		if (auto* item = FCast<UMenuItem> (message->getCmObject ("MenuItem")))
			columns->showColumn (tag - kTagFirstColumn, !item->isChecked ());
		return 1;
	}
	if (tag == kTagShowAll || tag == kTagHideAll)
	{
		BitSet set;
		if (columns->getVisibleSet (set))
		{
			if (tag == kTagShowAll)
				set.setAll ();
			else
				set.clearAll ();
			columns->applyVisibleSet (set);
		}
		return 1;
	}
	if (tag == kTagMore)
	{
		// The controller (and with it the backup) goes once the dialog ran.
		auto chooser = IPtr<UColumnsController>::adopt (new UColumnsController (*columns, true));
		runChooseColumnsDialog (*chooser);
		return 1;
	}
	return 0;
}

int32 UColumnView::handleMessage (FMessage* message)
{
	if (message->hasId ("ContextMenu"))
		return buildContextMenu (message);
	if (message->hasId ("MenuSelect"))
		return selectMenu (message);
	if (message->hasId ("MenuCanSelect"))
	{
		int32 tag = int32 (message->getInt ("Tag"));
		return tag >= kTagShowAll ? 1 : 0;
	}
	return UView::handleMessage (message);
}
