/*
 * Turns menus into trees of widgets and paints those trees through a draw device. Constructors
 * read titles, states and key codes from the menu objects; layout then measures the texts and sets
 * the rectangles, and draw moves the root to the wanted point and paints parents before their
 * children. The rectangles are shared state: layout and drawing both change them, so after a draw
 * they hold the drawn position. The two renderers meet in the tool object, where laying out the
 * bar stores the popup position that a PopupRenderer reads in its constructor.
 */
#include "tools/morrowlex/menurenderers.h"

#include "tools/morrowlex/morrowlex.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/menus/umenu.h"
#include "ui/menus/ucustommenubar.h"
#include "ui/menus/umenubar.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

// Each entry names the metaclass of the direct C++ base, so a class moved to another base needs
// its entry here changed with it.
DEFINE_ABSTRACT_FCLASS (NestedWidgetBase, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (NestedWidgetRenderer, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PopupRenderer, &NestedWidgetRenderer::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MenuBarRenderer, &NestedWidgetRenderer::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PopupTextWidget, &NestedWidgetBase::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PopupBitmapWidget, &PopupTextWidget::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PopupSubMenuWidget, &PopupTextWidget::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PopupSeparatorWidget, &NestedWidgetBase::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PopupBodyWidget, &NestedWidgetBase::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PopupBoundaryWidget, &NestedWidgetBase::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MenuBarTextWidget, &NestedWidgetBase::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MenuBarBoundaryWidget, &NestedWidgetBase::metaClass, 0);

namespace {

const UColor& color (const char8* text)
{
	return Morrowlex::colorByName (text);
}

// Callers pass a single pixel row as bottom = top + 1.
void fillRow (UDrawDevice& port, int32 left, int32 top, int32 right, int32 bottom, const char8* fill)
{
	port.setBrush (UBrush (color (fill)));
	port.drawRect (URect (left, top, right, bottom));
}

// Draws one connected stroke: the first point only places the pen, each later one draws from the
// point before. The pen colour stays set on the port afterwards.
void line (UDrawDevice& port, const char8* pen, std::initializer_list<std::pair<int32, int32>> points)
{
	port.setPen (UPen (color (pen)));
	bool first = true;
	for (const auto& p : points)
	{
		if (first)
			port.moveTo (UPoint (p.first, p.second));
		else
			port.lineTo (UPoint (p.first, p.second));
		first = false;
	}
}

void drawText (UDrawDevice& port, const char16* text, const URect& rect, int32 flags, int32 inset, const char8* ink)
{
	// A local copy takes the ink colour, because the font from MenuFont::get is shared by all menu
	// texts and is const.
	UFont font (MenuFont::get ());
	font.setColor (color (ink));
	port.setFont (font);
	port.drawString (text, rect, flags, inset);
}

} // namespace

//------------------------------------------------------------------------
// Shared pieces
//------------------------------------------------------------------------
const UFont& MenuFont::get ()
{
	// Kept until exit: the menu texts of every capture use it.
	static UFont* font = [] {
		auto* made = new UFont (u"Segoe UI", 12);
		// A font without a platform font counts as missing and is replaced before the static
		// pointer is set. The lambda runs once, so later calls return the same object without
		// testing again.
		if (!made->getPlatformFont ())
		{
			delete made;
			made = new UFont (0, 12);
		}
		return made;
	}();
	return *font;
}

namespace {

// Picks the view that shows one particular bar. The bar is compared by address, so another bar
// with the same menus does not match.
struct ShowsBarFilter : UViewFilter
{
	explicit ShowsBarFilter (const UMenuBar* bar) : bar (bar) {}
	using UViewFilter::matches;
	// Views of other classes give a null cast and are rejected. The using line above keeps the
	// base's other matches overloads visible, which this override would otherwise hide.
	bool matches (UView* view) const override
	{
		auto* shown = FCast<UCustomMenuBar> (view);
		return shown && shown->getMenuBar () == bar;
	}
	const UMenuBar* bar;
};

} // namespace

namespace {

/** The custom menu bar view showing the bar in a visible window, the main
 * window's first; null when none does. */
UView* shownMenuBar (UMenuBar* bar)
{
	UDesktop* desktop = UDesktop::instance ();
	if (!bar || !desktop)
		return nullptr;
	// Our windows show the program's menus as a row of buttons inside them;
	// the picture of the bar lies over that row, not over the window's top.
	const ShowsBarFilter filter (bar);
	std::vector<UWindow*> windows;
	if (UWindow* main = desktop->getMainWindow ())
		windows.push_back (main);
	// The main window is already first in the list and is left out here, so it is not searched
	// twice.
	for (int32 i = 0; i < desktop->countWindows (); i++)
		if (UWindow* window = desktop->getWindowAt (i); window && window != desktop->getMainWindow ())
			windows.push_back (window);
	for (UWindow* window : windows)
		if (window->isVisible ())
			if (UView* shown = window->findView (&filter, true))
				return shown;
	return nullptr;
}

} // namespace

UPoint menuBarScreenPosition (UMenuBar* bar)
{
	// Serves twice: as the view's own origin, which localToScreen converts in place, and as the
	// answer when no view shows the bar.
	UPoint corner (0, 0);
	if (UView* shown = shownMenuBar (bar))
		shown->localToScreen (corner);
	return corner;
}

int32 menuBarHeight (UMenuBar* bar)
{
	const UView* shown = shownMenuBar (bar);
	const int32 height = shown ? shown->getFrame ().getHeight () : 0;
	// A view that exists but has no height yet is treated like a missing one, so callers get a
	// height above zero.
	return height > 0 ? height : kMenuBarHeight;
}

int32 menuBarWidth (UMenuBar* bar)
{
	const UView* shown = shownMenuBar (bar);
	const int32 width = shown ? shown->getFrame ().getWidth () : 0;
	return width > 0 ? width : 0;
}

int32 menuTextWidth (const char16* text)
{
	if (!text)
		return 0;
	// Without a live translator the text is measured as it stands, in the same font.
	if (IRealtimeTranslator* live = IRealtimeTranslator::instance)
		return live->getStringWidth (MenuFont::get (), text);
	return MenuFont::get ().getStringWidth (text);
}

namespace {

/** The text cut at each "+" ("Command+Shift+S" gives three parts). */
std::vector<std::u16string> keyParts (const String& text)
{
	const std::u16string all (text.text16 () ? text.text16 () : u"");
	std::vector<std::u16string> parts;
	size_t start = 0;
	// The test is <= so that a text ending in "+" still yields its empty last part. "Ctrl++" gives
	// "Ctrl", "" and "", which buildKeyText joins back to "Ctrl++"; an empty text gives one empty
	// part.
	while (start <= all.size ())
	{
		size_t end = all.find (u'+', start);
		if (end == std::u16string::npos)
			end = all.size ();
		parts.push_back (all.substr (start, end - start));
		start = end + 1;
	}
	return parts;
}

} // namespace

String buildKeyText (const UKeyCode& key)
{
	// The English parts are what the languages translate ("Command[Key]");
	// a part no language names reads as the program's menus show it (the
	// platform's names: "Ctrl" on a PC keyboard), never the stored name.
	String english, shown;
	key.toString (english, false);
	key.toString (shown, true);
	const std::vector<std::u16string> parts = keyParts (english);
	const std::vector<std::u16string> shownParts = keyParts (shown);
	// Parts are paired by index, which only makes sense when both texts split into the same
	// number. Otherwise an untranslated part keeps its English name.
	const bool parallel = parts.size () == shownParts.size ();
	std::u16string text;
	for (size_t i = 0; i < parts.size (); i++)
	{
		std::u16string part = parts[i];
		bool translated = false;
		// Single characters such as the "S" of "Command+Shift+S" are not looked up; they go
		// straight to the shown form.
		if (part.size () >= 2)
			if (IRealtimeTranslator* live = IRealtimeTranslator::instance)
			{
				const std::u16string asked = part + u"[Key]";
				const char16* answer = live->translateText (asked.c_str ());
				// Getting the question itself back, "Shift[Key]" for "Shift[Key]", means there is
				// no translation. Without this test the "[Key]" suffix would end up in the
				// picture.
				if (answer && asked != answer)
					part = answer, translated = true;
			}
		if (!translated && parallel)
			part = shownParts[i];
		if (i > 0)
			text += u'+';
		text += part;
	}
	return String (text.c_str ());
}

void drawMenuHighlight (UDrawDevice& port, const URect& area, const char8* fill, const char8* frame)
{
	URect rect (area);
	// The highlight stops 2 short of the right edge and 1 short of the bottom, so an item 22 high
	// gets 21 colour rows.
	rect.right -= 2;
	rect.bottom -= 1;
	const int32 h = rect.getHeight ();
	const UColor base (color (fill));
	const uint32 argb = base.getARGB ();
	const int32 r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
	// Rows are painted from the bottom up, k = 1 being the lowest. With h = 21 the top row has mix
	// = 21 / 42 = 0.5, so a channel of 100 becomes 100 + 155 * 0.5 + 0.5, cut to 178; the bottom
	// row has mix 1 / 42 and stays close to the fill colour.
	for (int32 k = 1; k <= h; k++)
	{
		const double mix = double (k) / (2.0 * h);
		auto towardsWhite = [mix] (int32 c) { return uint32 (c + (255 - c) * mix + 0.5); };
		const uint32 row = 0xFF000000u | (towardsWhite (r) << 16) | (towardsWhite (g) << 8) | towardsWhite (b);
		port.setBrush (UBrush (UColor (row)));
		port.drawRect (URect (rect.left, rect.bottom - k, rect.right, rect.bottom - k + 1));
	}
	// One polygon is reused by all calls, so it must be emptied before the nine points are added;
	// otherwise the previous outline would be framed as well.
	static UPolygon outline (48);
	outline.reset ();
	const int32 L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
	// Each corner is cut by a 2 pixel diagonal, and the first point is repeated at the end to
	// close the frame.
	const int32 points[][2] = {{L + 2, T}, {R - 2, T}, {R, T + 2}, {R, B - 2}, {R - 2, B},
	                           {L + 2, B}, {L, B - 2}, {L, T + 2}, {L + 2, T}};
	for (const auto& p : points)
		outline.addPoint (p[0], p[1]);
	port.setPen (UPen (color (frame)));
	port.framePolygon (outline);
}

//------------------------------------------------------------------------
// NestedWidgetBase
//------------------------------------------------------------------------
NestedWidgetBase::~NestedWidgetBase () = default;

void NestedWidgetBase::draw (UDrawDevice& port)
{
	drawSelf (port);
	for (auto& child : children)
		child->draw (port);
}

// Shifts the whole subtree, since offset passes the same vector on to the children. The size stays
// as it is.
void NestedWidgetBase::moveTo (const UPoint& point)
{
	if (point.x != rect.left || point.y != rect.top)
		offset (UPoint (point.x - rect.left, point.y - rect.top));
}

void NestedWidgetBase::layout ()
{
	for (auto& child : children)
		child->layout ();
}

void NestedWidgetBase::addChild (NestedWidgetBase* widget)
{
	if (!widget)
		return;
	// adoptPtr takes over the caller's reference, so callers hand in a freshly created widget and
	// must not release it. Raw pointers kept to it stay good while the tree lives, because the
	// vector moves only the smart pointers.
	children.push_back (adoptPtr (widget));
	updateBounds ();
}

void NestedWidgetBase::moveToAndFit (const UPoint& point)
{
	offset (UPoint (point.x - rect.left, point.y - rect.top));
	updateBounds ();
}

// Reads the direct children only, so their own rectangles must be up to date first. A widget
// without children keeps its rectangle, which is how leaves hold the size they set themselves.
void NestedWidgetBase::updateBounds ()
{
	if (children.empty ())
		return;
	// Starts inside out, so the first child replaces all four sides.
	URect united (INT_MAX, INT_MAX, -INT_MAX, -INT_MAX);
	for (auto& child : children)
	{
		united.left = std::min (united.left, child->rect.left);
		united.top = std::min (united.top, child->rect.top);
		united.right = std::max (united.right, child->rect.right);
		united.bottom = std::max (united.bottom, child->rect.bottom);
	}
	rect = united;
}

// A negative margin enlarges: with -3, a union from 0 to 100 becomes -3 to 103.
void NestedWidgetBase::updateBoundsWithMargin (int32 margin)
{
	updateBounds ();
	rect.left += margin;
	rect.top += margin;
	rect.right -= margin;
	rect.bottom -= margin;
}

void NestedWidgetBase::offset (const UPoint& vector)
{
	rect.left += vector.x;
	rect.right += vector.x;
	rect.top += vector.y;
	rect.bottom += vector.y;
	for (auto& child : children)
		child->offset (vector);
}

void NestedWidgetBase::relayout ()
{
	layout ();
	updateBounds ();
}

NestedWidgetBase* NestedWidgetBase::lastChild () const
{
	return children.empty () ? nullptr : children.back ().get ();
}

// Returns the deepest widget at the point, or this one when no child contains it. Children are
// asked only if the point lies in this rectangle, so a child reaching outside stale bounds is not
// found there.
NestedWidgetBase* NestedWidgetBase::findWidgetAt (const UPoint& point)
{
	if (!rect.contains (point))
		return nullptr;
	for (auto& child : children)
		if (NestedWidgetBase* found = child->findWidgetAt (point))
			return found;
	return this;
}

// Searches depth first with the children before the widget itself; where titles repeat, the first
// in that order is returned.
NestedWidgetBase* NestedWidgetBase::findWidget (const char16* key)
{
	for (auto& child : children)
		if (NestedWidgetBase* found = child->findWidget (key))
			return found;
	return matches (key) ? this : nullptr;
}

// Counts the widgets below this one that have no children, separators included. A widget without
// children returns 0 for itself; two popup bodies with 3 and 2 items give 5.
int32 NestedWidgetBase::countLeaves () const
{
	int32 count = 0;
	for (const auto& child : children)
		count += child->children.empty () ? 1 : child->countLeaves ();
	return count;
}

int32 NestedWidgetBase::leafIndexOf (const NestedWidgetBase* widget) const
{
	int32 counted = 0;
	return leafIndexOf (widget, counted);
}

// The counter is passed by reference so that numbering runs on across branches. With bodies of 3
// and 2 items, the second item of the second body has index 4. A widget that has children, or is
// not in the tree, gives -1.
int32 NestedWidgetBase::leafIndexOf (const NestedWidgetBase* widget, int32& counted) const
{
	for (const auto& child : children)
	{
		if (child->children.empty ())
		{
			if (child.get () == widget)
				return counted;
			counted++;
		}
		else if (int32 found = child->leafIndexOf (widget, counted); found >= 0)
			return found;
	}
	return -1;
}

NestedWidgetBase* NestedWidgetBase::leafAt (int32 index)
{
	int32 counted = 0;
	return leafAt (index, counted);
}

// The inverse of leafIndexOf, walking in the same order; both must change together. An index below
// 0 or past the last leaf gives null.
NestedWidgetBase* NestedWidgetBase::leafAt (int32 index, int32& counted)
{
	for (auto& child : children)
	{
		if (child->children.empty ())
		{
			if (counted++ == index)
				return child.get ();
		}
		else if (NestedWidgetBase* found = child->leafAt (index, counted))
			return found;
	}
	return nullptr;
}

//------------------------------------------------------------------------
// Renderers
//------------------------------------------------------------------------
void NestedWidgetRenderer::draw (UDrawDevice& port, const UPoint& point)
{
	if (!root)
		return;
	// Moves the stored rectangles and not just the drawing, so code that runs after this call can
	// read where each widget was painted.
	root->moveTo (point);
	root->draw (port);
}

void NestedWidgetRenderer::layout ()
{
	if (root)
		root->relayout ();
}

PopupRenderer::PopupRenderer (Morrowlex* tool) : tool (tool)
{
	Rect monitor;
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->getMonitorRect (0, false, monitor);
	const UPoint at = tool ? tool->popupPosition : UPoint ();
	// The tree is laid out from (0, 0): right and bottom are the room left
	// from the popup position to the monitor's edges.
	auto* boundary = new PopupBoundaryWidget (
	    URect (at.x, at.y, monitor.getWidth () - at.x, monitor.getHeight () - at.y));
	root = adoptPtr (static_cast<NestedWidgetBase*> (boundary));
	if (tool && tool->activeMenu)
		buildBody (boundary, nullptr, tool->activeMenu.get ());
	// Needed before the first draw: until now bodies of open sub-menus are not yet beside their
	// items.
	layout ();
	if (tool && !tool->menuTitle.isEmpty ())
		if (NestedWidgetBase* found = root->findWidget (tool->menuTitle.text16 ()))
		{
			found->setHighlighted ();
			// A plain pointer into the tree that root owns. It stays null when no title matches,
			// and then no pointer is drawn.
			highlighted = found;
		}
}

// Adds one body for the menu and, recursively, one for each sub-menu on the tool's menu stack. All
// bodies are direct children of the boundary, linked to their items only through parentItem. The
// menu must not be null.
void PopupRenderer::buildBody (NestedWidgetBase* boundary, NestedWidgetBase* parentItem, UMenu* menu)
{
	auto* body = new PopupBodyWidget (parentItem);
	boundary->addChild (body);
	for (int32 i = 0; i < menu->countItems (); i++)
	{
		UMenuItem* item = menu->getItem (i);
		// Hidden items leave no widget, so a widget's leaf index can differ from the item's index
		// in the menu.
		if (!item || item->isHidden ())
			continue;
		UMenu* sub = item->getSubMenu ();
		if (item->getTitle () == ConstString (UMenu::kSeparatorTitle))
			body->addChild (new PopupSeparatorWidget);
		else if (sub)
		{
			auto* widget = new PopupSubMenuWidget (item);
			body->addChild (widget);
			const bool open = tool && std::find (tool->menuStack.begin (), tool->menuStack.end (), sub) !=
			                              tool->menuStack.end ();
			if (open)
			{
				// The sub-menu's body joins the boundary after the body holding its item.
				// PopupBoundaryWidget::layout relies on this order, as it places a body by its
				// parent item's final rectangle.
				buildBody (boundary, widget, sub);
				widget->setHighlighted ();
			}
		}
		else if (item->getIcon ())
			body->addChild (new PopupBitmapWidget (item));
		else
			body->addChild (new PopupTextWidget (item));
	}
}

void PopupRenderer::draw (UDrawDevice& port, const UPoint& point)
{
	// Must come first: it moves the tree to the point, and the pointer position below is read from
	// the moved rectangle.
	NestedWidgetRenderer::draw (port, point);
	if (highlighted && tool)
		tool->drawPointerOverlay (port, UPoint (highlighted->rect.right - 10, highlighted->rect.top + 10));
}

// Builds the titles but does not lay them out; their width is 0 until layout is called.
MenuBarRenderer::MenuBarRenderer (Morrowlex* tool, UMenuBar* bar) : tool (tool)
{
	if (!bar)
		if (UController* controller = UController::instance ())
			bar = controller->getMenuBar ();
	// As high and as wide as the window's row it lies over: a lower picture
	// left a strip of the real row showing under it, a narrower one (300
	// beyond the last title) the right part of the row.
	auto* boundary = new MenuBarBoundaryWidget (menuBarWidth (bar));
	root = adoptPtr (static_cast<NestedWidgetBase*> (boundary));
	const int32 height = menuBarHeight (bar);
	if (bar)
		for (int32 i = 0; i < bar->countMenus (); i++)
			if (UMenu* menu = bar->getMenu (i))
				boundary->addChild (new MenuBarTextWidget (menu->getTitle ().text16 (), menu->isEnabled (), height));
	// Matches by title text, and the loop runs to the end, so of several equal titles the last is
	// taken.
	if (tool && tool->activeMenu)
		for (auto& child : boundary->children)
			if (child->matches (tool->activeMenu->getTitle ().text16 ()))
				highlighted = child.get ();
	if (highlighted)
		highlighted->setHighlighted ();
}

void MenuBarRenderer::layout ()
{
	NestedWidgetRenderer::layout ();
	// The base layout has just placed the titles from (0, 0), so their rectangles are relative to
	// the bar. With the bar at (100, 50), the title's left at 40 and a bar 22 high, the popup goes
	// to (140, 72).
	if (highlighted && tool && tool->popupRenderer)
		tool->popupPosition = UPoint (tool->menuBarPosition.x + highlighted->rect.left,
		                              tool->menuBarPosition.y + (root ? root->rect.bottom : 0));
}

//------------------------------------------------------------------------
// Popup widgets
//------------------------------------------------------------------------
PopupTextWidget::PopupTextWidget (UMenuItem* item)
{
	// The height is fixed here and stacks the items in PopupBodyWidget::addChild; the width is set
	// by layout.
	rect = URect (0, 0, 0, 22);
	if (!item)
		return;
	title = item->getTitle ();
	enabled = item->isEnabled ();
	checked = item->isChecked ();
	if (FCast<UCommandMenuItem> (item) && item->getKeyCode (key) && !key.isEmpty ())
	{
		hasKey = true;
		keyText = buildKeyText (key);
	}
}

void PopupTextWidget::layout ()
{
	// Laid out before each drawing: the key text follows the language shown
	// (a set is captured in every language through one renderer).
	if (hasKey)
		keyText = buildKeyText (key);
	// The 75 covers the title's inset of 32 plus 43 to its right. Room for key texts is added by
	// the body, which knows the widest one.
	rect.right = rect.left + menuTextWidth (title.text16 ()) + 75;
}

bool PopupTextWidget::matches (const char16* key) const
{
	return key && title == ConstString (key);
}

void PopupTextWidget::drawSelf (UDrawDevice& port)
{
	const int32 L = rect.left, T = rect.top, B = rect.bottom;
	// Painted before the texts, as its rows would cover them.
	if (highlighted)
		drawMenuHighlight (port, rect, enabled ? "$215,10,100" : "$215,02,95", enabled ? "$215,20,85" : "$215,04,90");
	const char8* ink = enabled ? "$0,0,0" : "$0,0,60";
	drawText (port, title.text16 (), rect, kTextLeft, 32, ink);
	if (!keyText.isEmpty ())
		drawText (port, keyText.text16 (), rect, kTextRight, 18, ink);
	if (checked && enabled)
	{
		// The box behind the tick is slightly wider than high to make up for the trimming in
		// drawMenuHighlight: at 22 high it is 24 wide before and 22 after.
		drawMenuHighlight (port, URect (L, T, L + (B - T) + 2, B), "$215,10,100", "$215,20,85");
		// The same tick is drawn three times, each one row lower, to make the stroke thicker.
		for (int32 d = 0; d < 3; d++)
			line (port, "$215,50,50", {{L + 8, T + 10 + d}, {L + 10, T + 12 + d}, {L + 16, T + 6 + d}});
	}
}

PopupBitmapWidget::PopupBitmapWidget (UMenuItem* item) : PopupTextWidget (item)
{
	rect = URect (0, 0, 100, 22);
	// The icon belongs to the menu item, so a reference is shared here, where the new widgets are
	// adopted.
	if (item)
		icon = sharePtr (item->getIcon ());
}

void PopupBitmapWidget::drawSelf (UDrawDevice& port)
{
	PopupTextWidget::drawSelf (port);
	if (icon)
		port.drawBitmap (icon.get (), UPoint (rect.left + 4, rect.top + 1), enabled ? 0 : 5);
}

void PopupSubMenuWidget::drawSelf (UDrawDevice& port)
{
	PopupTextWidget::drawSelf (port);
	UPolygon triangle (4);
	const int32 x = rect.right - 10;
	// Centres the 8 pixel high arrow: in an item 22 high it starts at top + 14 / 2 + 1 = top + 8
	// and ends at top + 16.
	const int32 y = rect.top + (rect.bottom - rect.top - 8) / 2 + 1;
	triangle.addPoint (x, y);
	triangle.addPoint (x + 4, y + 4);
	triangle.addPoint (x, y + 8);
	port.setBrush (UBrush (color (enabled ? "$0,0,0" : "$0,0,60")));
	port.fillPolygon (triangle);
}

void PopupSeparatorWidget::drawSelf (UDrawDevice& port)
{
	const int32 L = rect.left + 28, R = rect.right - 28, T = rect.top;
	fillRow (port, L, T + 4, R, T + 5, "$0,0,90");
	fillRow (port, L, T + 5, R, T + 6, "$0,0,100");
}

// The body's bottom is the running position, kept current by updateBounds after each item. Items
// 22, 8 and 22 high get tops 0, 22 and 30. Layout does not stack them again, so a later change of
// an item's height would not move those below it.
void PopupBodyWidget::addChild (NestedWidgetBase* widget)
{
	if (!widget)
		return;
	widget->layout ();
	widget->moveTo (UPoint (rect.left, children.empty () ? rect.top : rect.bottom));
	children.push_back (adoptPtr (widget));
	updateBounds ();
}

void PopupBodyWidget::layout ()
{
	NestedWidgetBase::layout ();
	// Rebuilds the body from the items' natural widths, which drops the margin and key column of
	// an earlier layout, so repeated layouts do not keep widening it.
	updateBounds ();
	int32 keyColumn = 0;
	bool subMenus = false;
	for (auto& child : children)
	{
		if (auto* item = FCast<PopupTextWidget> (child.get ()))
			if (!item->keyText.isEmpty ())
				keyColumn = std::max (keyColumn, menuTextWidth (item->keyText.text16 ()) + 10);
		subMenus = subMenus || FCast<PopupSubMenuWidget> (child.get ()) != nullptr;
	}
	// Key texts share one column beside the widest item. An item 155 wide and a key text 60 wide
	// give 155 + 60 + 10 = 225. Without key texts, 20 is added only if no item carries a sub-menu
	// arrow.
	if (keyColumn > 0)
		rect.right += keyColumn;
	else if (!subMenus)
		rect.right += 20;
	// Stretches the items to the full body width, so highlights, separators and right-aligned key
	// texts reach the same edge.
	for (auto& child : children)
		child->rect.right = rect.right - rect.left + child->rect.left;
}

// The rectangle already includes the 3 pixel margin, so L lies 3 left of the items. The order
// matters: the later lines overwrite parts of the frame at the bottom and right.
void PopupBodyWidget::drawSelf (UDrawDevice& port)
{
	const int32 L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
	port.setBrush (UBrush (color ("$0,0,95")));
	port.drawRect (rect);
	port.setPen (UPen (color ("$0,0,75")));
	port.frameRect (rect);
	line (port, "$0,0,95", {{L + 1, B - 3}, {L + 1, T + 1}, {R - 3, T + 1}});
	line (port, "$0,0,75", {{L + 1, B - 2}, {R - 2, B - 2}, {R - 2, T + 2}});
	line (port, "$0,0,10", {{L, B - 1}, {R - 1, B - 1}, {R - 1, T}});
	// A dark and a light line side by side form the groove between the icon column and the titles.
	line (port, "$0,0,90", {{L + 29, T + 3}, {L + 29, B - 3}});
	line (port, "$0,0,100", {{L + 30, T + 3}, {L + 30, B - 3}});
}

void PopupBoundaryWidget::layout ()
{
	for (auto& child : children)
	{
		auto* body = FCast<PopupBodyWidget> (child.get ());
		if (!body)
			continue;
		body->layout ();
		if (NestedWidgetBase* item = body->getParentItem ())
		{
			const int32 r = item->rect.right, t = item->rect.top, b = item->rect.bottom;
			// Puts the sub-menu's first item level with its parent item. This has to precede the
			// margin below, which would otherwise shift the items by 3.
			body->moveTo (UPoint (r, t));
			if (bounds.bottom < body->rect.bottom)
			{
				// The top that makes the body end level with its item: an item from 400 to 422 and
				// a body 100 high give 322.
				const int32 m = b - (body->rect.bottom - body->rect.top);
				if (m < bounds.top)
					body->offset (UPoint (0, bounds.bottom - body->rect.bottom));
				else
					body->moveTo (UPoint (r, m));
			}
		}
		body->updateBoundsWithMargin (-3);
	}
	updateBounds ();
}

//------------------------------------------------------------------------
// Menu-bar widgets
//------------------------------------------------------------------------
MenuBarTextWidget::MenuBarTextWidget (const char16* title, bool enabled, int32 height)
    : title (title ? title : u""), enabled (enabled)
{
	rect = URect (0, 0, 0, height > 0 ? height : kMenuBarHeight);
}

void MenuBarTextWidget::layout ()
{
	rect.right = rect.left + menuTextWidth (title.text16 ()) + 14;
}

bool MenuBarTextWidget::matches (const char16* key) const
{
	return key && title == ConstString (key);
}

void MenuBarTextWidget::drawSelf (UDrawDevice& port)
{
	// A disabled title is drawn without a highlight, unlike a disabled popup item, which gets a
	// paler one.
	if (highlighted && enabled)
		drawMenuHighlight (port, URect (rect.left, rect.top + 1, rect.right, rect.bottom - 1), "$215,10,90",
		                   "$215,10,20");
	drawText (port, title.text16 (), rect, 0, 0, enabled ? "$0,0,0" : "$0,0,60");
}

void MenuBarBoundaryWidget::layout ()
{
	// Starting again from (0, 0) undoes the shift left by an earlier draw. MenuBarRenderer::layout
	// needs this, as it adds the bar's screen position itself.
	UPoint position (0, 0);
	for (auto& child : children)
	{
		child->layout ();
		child->moveTo (position);
		position = UPoint (child->rect.right, child->rect.top);
	}
	updateBounds ();
}

void MenuBarBoundaryWidget::updateBounds ()
{
	// Only widens: titles that together exceed the row keep their own union. This also runs after
	// each addChild, through the virtual call there.
	NestedWidgetBase::updateBounds ();
	if (rowWidth > rect.getWidth ())
		rect.right = rect.left + rowWidth;
}

void MenuBarBoundaryWidget::drawSelf (UDrawDevice& port)
{
	static const char8* const kRows[] = {"$210,01,100", "$215,02,099", "$217,03,098", "$222,04,098", "$223,06,096",
	                                     "$221,07,096", "$221,08,096", "$223,11,093", "$224,11,093", "$223,10,094",
	                                     "$223,10,094", "$224,10,094", "$224,10,095", "$224,09,095", "$226,09,095",
	                                     "$226,09,096", "$226,09,096", "$226,09,090", "$224,11,080", "$000,00,094",
	                                     "$000,00,063", "$000,00,041"};
	// The bar's 22 rows at a desktop bar's height; a taller bar (the skin's
	// row) stretches the body and keeps the three rows of its bottom edge.
	constexpr int32 kRowCount = int32 (sizeof (kRows) / sizeof (kRows[0]));
	constexpr int32 kEdgeRows = 3;
	constexpr int32 kBodyRows = kRowCount - kEdgeRows;
	// A height of 3 or less leaves no body to stretch, so the full 22 rows are drawn.
	const int32 height = rect.getHeight () > kEdgeRows ? rect.getHeight () : kRowCount;
	const int32 body = height - kEdgeRows;
	for (int32 i = 0; i < height; i++)
	{
		// At a height of 22 the body is 19 and each row maps to itself. At 41 the body is 38, so
		// colours 0 to 18 are each used twice, and the last three rows take colours 19, 20 and 21.
		const int32 row = i < body ? i * kBodyRows / body : kBodyRows + (i - body);
		fillRow (port, rect.left, rect.top + i, rowWidth > 0 ? rect.right : rect.right + 300, rect.top + i + 1, kRows[row]);
	}
}
