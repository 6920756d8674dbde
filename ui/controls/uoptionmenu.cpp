/*
 * Shows a value as a text field that opens a popup of its choices, and as a second control that
 * moves to the next choice with each click. A press or the space key leads to onMouseDown, which
 * picks the kind of popup from the style bits and the type of the value: the value's own menu, a
 * tree, a list, or a menu made from its number range. The popups run to their end inside that
 * call, and a choice is written to the value between beginEdit and endEdit. Arrow keys and the
 * wheel step the value without a popup. Drawing, the client rectangle and the arrow's width share
 * the same style bits, so a change to one has to be followed in the others.
 */
#include "ui/controls/uoptionmenu.h"

#include "ui/app/uiservices.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/upopupselector.h"
#include "ui/controls/ustringlist.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "values/uvalue.h"
#include "values/valueflags.h"

#include <cmath>

DEFINE_FCLASS (UOptionMenu, &UTextDisplay::metaClass, 1);
DEFINE_FCLASS (UOptionToggle, &UTextDisplay::metaClass, 1);

namespace {

// Scheme indexes.
constexpr int32 kOptionMenuColorLabel = 20;
constexpr int32 kOptionMenuColorLabelInactive = 21;
constexpr int32 kOptionMenuSizeBorder = 5;
constexpr int32 kOptionMenuSizeScrollBar = 6;
constexpr int32 kOptionMenuFontLabel = 1;
constexpr int32 kOptionMenuFrameField = 7;
constexpr int32 kOptionMenuFrameFieldInactive = 8;
constexpr int32 kOptionMenuDropdown = 9;
constexpr int32 kOptionMenuDropdownPressed = 10;

// The pre-selection of a number menu without a current entry.
constexpr int32 kOptionMenuNoPreselect = -99999999;

// Falls back to the default scheme, which can itself be null, so the callers still test the
// result.
UScheme* optionMenuSchemeOf (const UView& view)
{
	UScheme* scheme = view.getScheme ();
	return scheme ? scheme : UScheme::getDefault ();
}

int32 optionMenuBorder (UScheme* scheme)
{
	return scheme ? scheme->getSize (kOptionMenuSizeBorder) : 2;
}

// One font shared by all option menus. It is made on first use and never deleted, so it stays
// valid during shutdown. Each call of getTextFont that uses it overwrites it.
UFont& optionMenuRolloverFont ()
{
	static UFont* font = new UFont;
	return *font;
}

} // namespace

//------------------------------------------------------------------------
// UOptionMenu
//------------------------------------------------------------------------
UOptionMenu::UOptionMenu () = default;

// Makes sure there is a value from the start, because drawing and key handling use it without a
// test for null.
UOptionMenu::UOptionMenu (const URect& size, uint32 style, UValue* value, const char16* title, int32 displayWidth)
: UTextDisplay (size, style, value, title, displayWidth)
{
	if (!value)
	{
		// own lets go of its reference at the end of the block; from then on the value lives by
		// the reference the control took in setValue.
		auto own = adoptPtr (new UMenuValue (nullptr, 0));
		setValue (own.get ());
	}
	init ();
}

UOptionMenu::UOptionMenu (const URect& size, uint32 style, UMenu* menu, const char16* title, int32 displayWidth,
                          int32 menuFlags)
: UTextDisplay (size, style, nullptr, title, displayWidth)
{
	// The base was given no value; the menu is wrapped in a menu value first, so that the rest of
	// the class deals with values only.
	auto own = adoptPtr (new UMenuValue (menu, menuFlags));
	setValue (own.get ());
	if (menu && (style & kMenuBreak) != 0)
		menu->setFlags (UMenuItem::kColumnBreak, true);
	init ();
}

// The hover state is not copied, since the mouse is not over the new view. The sizes come with the
// base's copy, so init () is not run again.
UOptionMenu::UOptionMenu (const UOptionMenu& other) : UTextDisplay (other), popupRect (other.popupRect) {}

// A menu with a title asks for the focus itself and grows to fit the title unless kSizeDisplay is
// set. One without a title depends on the window rule in wantsFocus ().
void UOptionMenu::init ()
{
	setAlignment (kAlignLeft);
	updateClientRect ();
	if (!getName ().isEmpty () && (style & kNoTitle) == 0)
	{
		setWantsFocus (true);
		if ((style & kSizeDisplay) == 0)
			sizeToContent ();
	}
}

// kLed wins over kBorder. The widths added in sizeToContent () are one larger in each case (8, 16,
// 13), so the two have to be changed together.
int32 UOptionMenu::getArrowWidth () const
{
	if ((style & kLed) != 0)
		return 7;
	return (style & kBorder) != 0 ? 15 : 12;
}

// Answers null both for a value that is not a menu value and for a menu value without a menu.
UMenu* UOptionMenu::getMenu () const
{
	UMenuValue* menuValue = asMenuValue (value);
	return menuValue ? menuValue->getMenu () : nullptr;
}

// Replaces the value object instead of changing its menu. The old target and tag are copied over,
// so whoever received the choices before still does; the menu flags start again at 0.
void UOptionMenu::setMenu (UMenu* menu)
{
	auto fresh = adoptPtr (new UMenuValue (menu, 0));
	fresh->setTarget (value->getTargetObject (), value->getTag (), false);
	UControl::setValue (fresh.get ());
}

// Adds up title, field, gap, arrow and border. With a title of 60, a field of 80 and a border of 2
// in the plain bordered style this gives 60 + 80 + 5 + 16 + 4 = 165. Command menus and untitled
// ones keep their size.
void UOptionMenu::sizeToContent ()
{
	if (getName ().isEmpty () || (style & kCommandMenu) != 0)
		return;
	updateClientRect ();
	UScheme* scheme = optionMenuSchemeOf (*this);
	UFont titleFont = scheme ? scheme->getFont (kOptionMenuFontLabel) : UFont ();
	int32 width = titleFont.getStringWidth (getName ().text16 ()) + client.getWidth () + 5;
	width += (style & kLed) != 0 ? 8 : (style & kBorder) != 0 ? 16 : 13;
	if ((style & kBorder) != 0)
		width += (style & kLed) != 0 ? 1 : 2 * optionMenuBorder (scheme);
	// Without this return a call that changes nothing would still move and redraw the frame.
	if (width == frame.getWidth ())
		return;
	URect next (frame);
	next.right = next.left + width;
	// Goes through the parent where there is one, so that it learns of the child's new size.
	if (UView* p = getParent ())
		p->setChildFrame (this, next, true);
	else
		setFrame (next, true);
}

// Rollover and invisible menus use the whole frame and draw the arrow inside it. The others leave
// room for the arrow at the right. The width is taken off on each call, so this depends on the
// base setting the rectangle afresh first.
void UOptionMenu::updateClientRect ()
{
	if ((style & (kRollover | kInvisible)) != 0)
	{
		client = URect (0, 0, frame.getWidth (), frame.getHeight ());
		return;
	}
	UTextDisplay::updateClientRect ();
	if ((style & kNoDropdown) == 0)
		client.right -= getArrowWidth ();
}

void UOptionMenu::clientSizeChanged (const URect& oldClient)
{
	UTextDisplay::clientSizeChanged (oldClient);
	// The rectangle changed, so the arrow's room has to be taken off again; an unchanged one needs
	// neither this nor a redraw.
	if (!oldClient.equals (client))
	{
		updateClientRect ();
		invalidate ();
	}
}

void UOptionMenu::getText (String& text)
{
	// A command menu has no current choice to show. It displays the menu's title, or the control's
	// own name when the menu has none.
	if ((style & kCommandMenu) != 0)
	{
		UMenu* menu = getMenu ();
		if (menu && !menu->getTitle ().isEmpty ())
			text.assign (menu->getTitle ());
		else
			text.assign (getName ());
		return;
	}
	UTextDisplay::getText (text);
}

// The base font serves normal menus and a rollover under the mouse that is not transparent.
// Otherwise the shared font is filled: the control's own font first, then the scheme's label font,
// then a default one. The reference then holds only until the next such call, even one for another
// menu.
const UFont& UOptionMenu::getTextFont ()
{
	if ((style & kRollover) == 0 || (hovered && (style & kTransparent) == 0))
		return UTextDisplay::getTextFont ();
	UScheme* scheme = optionMenuSchemeOf (*this);
	UFont& shared = optionMenuRolloverFont ();
	shared = (displayFlags & kOwnFont) != 0 ? font : scheme ? scheme->getFont (kOptionMenuFontLabel) : UFont ();
	if (scheme)
		shared.setColor (scheme->getColor (value->isEnabled () ? kOptionMenuColorLabel : kOptionMenuColorLabelInactive));
	shared.setDrawMode (kDrawTransparent);
	return shared;
}

//--- Drawing ----------------------------------------------------------------------------

void UOptionMenu::draw (const URect& area)
{
	if ((style & (uint32 (kInvisible) | kNoDraw)) != 0)
		return;
	// At the range's minimum the field looks empty. An opaque one still has to erase its old text;
	// a transparent one can leave the ground as it is.
	if ((style & kHideFirst) != 0 && value->getValue () == value->getMin ())
	{
		if ((style & kTransparent) != 0)
			return;
		UDrawPort port (this);
		prepareBackground (port);
		port.drawRect (URect (0, 0, client.getWidth (), client.getHeight ()));
		return;
	}
	if ((style & kRollover) == 0)
	{
		UTextDisplay::draw (area);
		return;
	}
	UDrawPort port (this);
	// The arrow comes before the text, so the text lies on top where the two meet inside the
	// shared rectangle.
	if (hovered && value->isEnabled ())
		drawDropdown (port);
	URect text (0, 0, client.getWidth (), client.getHeight ());
	text.left += 3;
	drawText (port, text);
}

// Each path answers true, also where nothing is drawn.
bool UOptionMenu::drawFrame (URect& area)
{
	if ((style & kInvisible) != 0)
		return true;
	// With no arrow, no border and no title there is nothing outside the text to draw. Testing
	// both bits against kNoDropdown alone also makes sure that kBorder is off.
	if ((style & (uint32 (kNoDropdown) | kBorder)) == kNoDropdown && getName ().isEmpty ())
		return true;
	UScheme* scheme = optionMenuSchemeOf (*this);
	UDrawPort port (this);
	port.activate ();
	URect field (client);
	if ((style & kRollover) != 0)
	{
		// A rollover has no frame at rest; it shows one only under the mouse and only while it can
		// be used.
		if (hovered && value->isEnabled () && scheme)
		{
			if ((style & kTransparent) != 0)
				scheme->drawOutline (port, field);
			else
				scheme->drawElement (port, field, kOptionMenuFrameField, nullptr);
		}
		return true;
	}
	if ((style & kBorder) != 0)
	{
		if ((style & kLed) != 0)
		{
			URect outer (field);
			// The line runs one pixel outside the field and takes in the arrow, which lies to the
			// right of the client.
			outer.inset (-1, -1);
			outer.right += (style & kNoDropdown) == 0 ? getArrowWidth () : 0;
			port.setPen (UPen (titleColor));
			port.frameRect (outer);
		}
		else if (scheme)
		{
			const int32 border = optionMenuBorder (scheme);
			URect outer (field);
			outer.right += (style & kNoDropdown) == 0 ? getArrowWidth () : 0;
			// The border is drawn around the field, not into it, so the text keeps its full area.
			outer.inset (-border, -border);
			if ((style & kTransparent) != 0)
				scheme->drawOutline (port, outer);
			else
				scheme->drawElement (port, outer, value->isEnabled () ? kOptionMenuFrameField : kOptionMenuFrameFieldInactive,
				                     nullptr);
		}
	}
	// The arrow normally follows kNoDropdown. A menu that is both transparent and bordered draws
	// it in any case, which needs both bits and not just one of them.
	if ((style & kNoDropdown) == 0 || (style & (uint32 (kTransparent) | kBorder)) == (uint32 (kTransparent) | kBorder))
		drawDropdown (port);
	if (hasTitle ())
	{
		URect wide (field);
		if ((style & kNoDropdown) == 0)
			wide.right += getArrowWidth ();
		drawTitle (port, wide);
	}
	return true;
}

void UOptionMenu::drawDropdown (UDrawPort& port)
{
	UScheme* scheme = optionMenuSchemeOf (*this);
	const int32 width = getArrowWidth ();
	// Normally the arrow lies right of the client, which was narrowed for it. A rollover's client
	// is the whole frame, so its arrow takes the last pixels inside: with client.right 100 and a
	// width of 15, 100 to 115 becomes 85 to 100.
	URect area (client.right, client.top, client.right + width, client.bottom);
	if ((style & kRollover) != 0)
		area = URect (client.right - width, client.top, client.right, client.bottom);
	if ((style & kLed) == 0)
	{
		if (scheme)
			scheme->drawElement (port, area, isPressed () ? kOptionMenuDropdownPressed : kOptionMenuDropdown, nullptr);
		UColor arrow = getTextFont ().getColor ();
		// The arrow follows the text colour, so a disabled control needs the inactive colour
		// chosen here.
		if (!value->isEnabled () && scheme)
			arrow = scheme->getColor (kOptionMenuColorLabelInactive);
		port.setPen (UPen (arrow));
	}
	else
	{
		if ((style & kTransparent) == 0)
		{
			prepareBackground (port);
			port.drawRect (area);
		}
		port.setPen (UPen ((style & kTransparent) != 0 ? titleColor : getTextFont ().getColor ()));
	}
	if (scheme)
		scheme->drawArrow (port, area, 3);
}

bool UOptionMenu::redrawRect (const URect& area)
{
	if ((style & kInvisible) != 0)
		return false;
	return UTextDisplay::redrawRect (area);
}

// The base and the style decide first; only then does the window count. A menu that is not in a
// window answers false.
bool UOptionMenu::wantsFocus () const
{
	if (UTextDisplay::wantsFocus ())
		return true;
	if ((style & (kCommandMenu | kInvisible)) != 0)
		return false;
	// A dialog's menus have labels of their own ("no-title"): without the
	// focus the keyboard never reached them.
	const UWindow* window = getWindow ();
	return window && window->takesTyping ();
}

// Draws the ring but never removes it. Clearing is left to invalidateFocusRing (), which runs on
// both gain and loss.
void UOptionMenu::drawFocus (bool focused)
{
	if (!focused)
		return;
	UScheme* scheme = optionMenuSchemeOf (*this);
	if (!scheme)
		return;
	UDrawPort port (this);
	URect ring (client);
	ring.right += (style & kNoDropdown) == 0 ? getArrowWidth () : 0;
	if ((style & kBorder) != 0)
	{
		// One pixel further out than the border, so the ring does not cover it: a border of 2 puts
		// it 3 pixels outside the field.
		ring.inset (-optionMenuBorder (scheme) - 1, -optionMenuBorder (scheme) - 1);
		scheme->drawOutline (port, ring);
		return;
	}
	// A field without a border (a dialog's "led" menu): the focus pen the
	// buttons and text fields show, on the field's edge with its arrow (in
	// the frame's coordinates, as the frame is drawn).
	port.activate ();
	port.setPen (UScheme::focusPen (scheme));
	port.frameRect (ring);
}

void UOptionMenu::onFocusGained ()
{
	UTextDisplay::onFocusGained ();
	invalidateFocusRing ();
}

void UOptionMenu::onFocusLost ()
{
	UTextDisplay::onFocusLost ();
	invalidateFocusRing ();
}

void UOptionMenu::invalidateFocusRing ()
{
	// The rectangle is in the parent's coordinates, since the ring may lie outside this view's
	// client. With frame.left 50 and client.left 4 it starts at 54, and at 44 after the margin.
	URect ring (frame.left + client.left, frame.top + client.top, frame.left + client.right, frame.top + client.bottom);
	ring.inset (-10, -10);
	if (UView* p = getParent ())
		p->invalidateRect (ring);
	else
		invalidate ();
}

//--- Mouse --------------------------------------------------------------------------------

bool UOptionMenu::onMouseEnter (const UPoint& where)
{
	// Only rollover menus keep a hover state, so the others pass the event on.
	if ((style & kRollover) == 0)
		return false;
	hovered = true;
	invalidate ();
	return true;
}

bool UOptionMenu::onMouseLeave (const UPoint& where)
{
	if ((style & kRollover) != 0 && hovered)
	{
		hovered = false;
		invalidate ();
	}
	return true;
}

bool UOptionMenu::onFrameMouseDown (const UPoint& where)
{
	// A rollover's client fills its frame, so it has no separate frame area to answer for.
	if ((style & kRollover) != 0)
		return false;
	if (value->isEnabled ())
	{
		if (wantsFocus ())
			takeFocus ();
		// The point does not matter: onMouseDown places the popup by the frame or by the real
		// mouse position and never reads its argument.
		onMouseDown (UPoint (0, 0));
	}
	return true;
}

// The edit is opened and closed even when the number stays the same. With always set, choosing the
// current entry again still notifies, which commands depend on.
void UOptionMenu::commitChoice (int32 number, bool always)
{
	value->beginEdit ();
	if (always || number != value->getValue ())
		value->setValueAndNotify (number);
	value->endEdit (true);
}

bool UOptionMenu::onMouseDown (const UPoint& where)
{
	if (!value || !value->isEnabled ())
		return true;
	// The popup handles events and the choice notifies others, either of which can close the
	// window or replace the value. These references keep all three objects alive for the lines
	// after the popup.
	auto keepSelf = sharePtr<UView> (this);
	auto keepWindow = sharePtr<UView> (getWindow ());
	auto keepValue = sharePtr (value);

	// Below the field: the view's top-left on the screen, down by the frame
	// height; or at the mouse.
	UPoint at (0, 0);
	frameToScreen (at);
	at.y += frame.getHeight ();
	if ((style & kUseMouseCoords) != 0)
	{
		UPoint mouse;
		// If the mouse position cannot be had, the place below the field stays in use.
		if (getMousePosition (mouse))
		{
			at = mouse;
			localToScreen (at);
		}
	}

	setPressed (true);
	// The pressed look shows only on the arrow. Without one, or on a transparent menu that is not
	// a rollover, a redraw would be wasted.
	const bool redraws = (style & kNoDropdown) == 0 && ((style & kTransparent) == 0 || (style & kRollover) != 0);
	if (redraws)
		invalidate ();

	UMenuValue* menuValue = asMenuValue (value);
	const bool hasMenu = menuValue && menuValue->getMenu ();
	// The order of the cases matters. A menu opens as a plain menu unless a list or tree is asked
	// for, and kTestSelectable brings the plain menu back even then. Values without a menu fall
	// through to the number menu or the list.
	if (hasMenu && ((style & (kPopupSelect | kPopupTree)) == 0 || (style & kTestSelectable) != 0))
		popupMenuForm (menuValue, at);
	else if (hasMenu && (style & kPopupTree) != 0)
	{
		// The searchable tree, where the framework offers it; else the same
		// choices as a menu.
		if (auto& tree = uiServices ().popupMenuTree)
			tree (at, value, getWindow ());
		else
			popupMenuForm (menuValue, at);
	}
	else if ((style & kPopupSelect) == 0)
		popupNumberMenu (at);
	else
		popupList (menuValue, at);

	setPressed (false);
	if (redraws)
	{
		UPoint mouse;
		// The mouse can have left while the popup was open, with no onMouseLeave for this view, so
		// the hover state is settled from where the pointer is now.
		if ((style & kRollover) == 0 || (getMousePosition (mouse) && hitTest (mouse)))
			invalidate ();
		else
			hovered = false;
	}
	return true;
}

void UOptionMenu::popupMenuForm (UMenuValue* menuValue, const UPoint& where)
{
	UMenu* menu = menuValue->getMenu ();
	// The notification below may give the value another menu, and this one must not go away before
	// the method is done with it.
	auto keepMenu = sharePtr (menu);
	// The items may be made only at this point, so everything that reads the menu, from the
	// enabling to the current item, has to come after it. afterPopup () closes the bracket also
	// when nothing was chosen.
	menuValue->beforePopup ();
	if ((style & kTestSelectable) != 0)
		menu->updateEnabled ();
	const bool command = (style & kCommandMenu) != 0;
	UMenuItem* current = nullptr;
	int32 marked = UMenu::kNoMark;
	if (!command)
	{
		// Brings the range in line with the items just made, before the current item is looked up
		// by it.
		menuValue->updateRange ();
		current = menuValue->getCurrentItem ();
		if (current)
			current->setChecked (true);
		if (menuValue->isTagMode ())
			marked = menuValue->getValue ();
	}
	int32 tag = 0;
	// Answers the chosen index, or a negative number when the menu was dismissed. An item at index
	// 2 with tag 40 sets the value to 40 in tag mode and to 2 otherwise.
	const int32 index = menu->popup (where, -1, &tag, marked, nullptr, this);
	// The check mark sits on an item that outlives this popup. It is taken off the item that was
	// current before, ahead of the change of value, so the next popup does not show two.
	if (current)
		current->setChecked (false);
	if (index >= 0)
	{
		value->beginEdit ();
		value->setValueAndNotify (menuValue->isTagMode () ? tag : index);
		value->endEdit (true);
	}
	menuValue->afterPopup ();
}

// Makes a menu for one use from the numbers of the range. Tags are n + 1, so the number 0 gets tag
// 1 and stays apart from the 0 that command items carry.
void UOptionMenu::popupNumberMenu (const UPoint& where)
{
	const bool command = (style & kCommandMenu) != 0;
	auto menu = adoptPtr (new UMenu);
	if ((style & kMenuBreak) != 0)
		menu->setFlags (UMenuItem::kColumnBreak, true);
	const int32 minimum = value->getMin ();
	const int32 maximum = value->getMax ();
	const int32 currentNumber = value->getValue ();
	// Stays in place when no number equals the current value, so that no entry is taken as
	// preselected.
	int32 preselect = kOptionMenuNoPreselect;
	String text;
	for (int32 n = minimum; n <= maximum; n++)
	{
		value->formatValue (n, text);
		// The items have no target: the popup answers the chosen one, so
		// each is enabled by hand (asked, a target-less item says no, and
		// the platform's menu would show every choice greyed and dead).
		UMenuItem* item = menu->appendItem (text.text16 (), command ? 0 : n + 1, nullptr,
		                                    UMenuItem::kManualEnabling | UMenuItem::kEnabled);
		if (!command && n == currentNumber && item)
		{
			item->setChecked (true);
			preselect = n + 1;
		}
		if (n == maximum) // the last number ends the loop before n + 1 could overflow
			break;
	}
	// Keeps the receiver of the choice alive while the menu is open and until the choice is sent.
	auto keepTarget = sharePtr (value->getTargetObject ());
	int32 tag = 0;
	const int32 index = menu->popup (where, -1, &tag, command ? UMenu::kNoMark : preselect, nullptr, this);
	// Items stand in number order from the minimum, so with a minimum of 5 the index 2 means 7. A
	// dismissed menu answers below 0 and changes nothing.
	if (index >= 0)
		commitChoice (minimum + index, (style & (kCommandMenu | kAlwaysNotify)) != 0);
}

void UOptionMenu::popupList (UMenuValue* menuValue, const UPoint& where)
{
	// A menu value with a popup of its own shows it, and nothing else happens.
	void* face = nullptr;
	// A successful query hands out a reference of its own, so the pointer below adopts it instead
	// of adding another.
	if (menuValue && menuValue->queryInterface (IMenuPopupSelector::iid, &face) == kResultOk && face)
	{
		auto selector = IPtr<IMenuPopupSelector>::adopt (static_cast<IMenuPopupSelector*> (face));
		selector->popupSelector (where, this);
		return;
	}
	UScheme* scheme = optionMenuSchemeOf (*this);
	// A width set in popupRect comes first, then the display width, then the frame. The scroll bar
	// is added on top, so it takes no room from the text.
	int32 width = popupRect.getWidth () > 0 ? popupRect.getWidth ()
	              : displayWidth > 0        ? displayWidth
	                                        : frame.getWidth ();
	width += scheme ? scheme->getSize (kOptionMenuSizeScrollBar) : 0;
	const int32 height = popupRect.getHeight () > 0 ? popupRect.getHeight () : 100;
	auto list = adoptPtr (new UStringList (URect (0, 0, width, height), kPopupListStyle, 0, nullptr));

	// Decides how rows map to values. With tags, row i is the menu's item i and its tag is the
	// value; without them, row i is the number minimum + i.
	const bool tagMenu = menuValue && menuValue->getMenu () && menuValue->isTagMode ();
	const int32 minimum = value->getMin ();
	int32 selected = -1;
	if (!tagMenu)
	{
		const int32 maximum = value->getMax ();
		const int32 currentNumber = value->getValue ();
		String text;
		for (int32 n = minimum; n <= maximum; n++)
		{
			value->formatValue (n, text);
			list->addString (text.text16 ());
			if (n == currentNumber)
				selected = n - minimum;
			// Stops before n is raised past the maximum, which would overflow at the largest
			// int32.
			if (n == maximum)
				break;
		}
	}
	else
	{
		UMenu* menu = menuValue->getMenu ();
		for (int32 i = 0; i < menu->countItems (); i++)
		{
			UMenuItem* item = menu->getItem (i);
			list->addString (item->getTitle ().text16 ());
			// The search runs on after a match, so if two items share the tag the later one is
			// shown as selected.
			if (item->getTag () == value->getValue ())
				selected = i;
		}
	}
	if (selected >= 0)
		list->select (selected);

	// The corner of popupRect is an offset from this view's frame, so it is turned into screen
	// coordinates first.
	UPoint at (popupRect.left, popupRect.top);
	frameToScreen (at);
	UMatrixPopupSelector selector (list.get (), this);
	int32 row = -1;
	int32 column = -1;
	// A dismissed list, or one closed without a row, leaves the value untouched and sends nothing.
	if (!selector.popup (Point (at.x, at.y), row, column) || row < 0)
		return;
	// Both ways pass true, so choosing the entry already shown notifies as well. The item is
	// looked up again after the popup and tested, because the menu may have changed meanwhile.
	if (!tagMenu)
		commitChoice (minimum + row, true);
	else if (UMenuItem* item = menuValue->getMenu ()->getItem (row))
		commitChoice (item->getTag (), true);
}

//--- Keys and wheel -----------------------------------------------------------------------

bool UOptionMenu::onKey (const UKeyCode& key)
{
	// Keys with a modifier are left to others, so a shortcut on an arrow key still works while the
	// menu has the focus.
	if ((style & kCommandMenu) != 0 || !value->isEnabled () || key.modifiers != 0)
		return false;
	if (key.virtualKey == kVKeySpace)
	{
		if (!acceptsFocus ())
			return false;
		onMouseDown (UPoint (0, 0));
		return true;
	}
	// Menu values step from item to item; what follows is for plain number ranges.
	if (UMenuValue* menuValue = asMenuValue (value))
		return stepMenuChoice (menuValue, key);
	const int32 minimum = value->getMin ();
	const int32 maximum = value->getMax ();
	const int32 current = value->getValue ();
	int32 next = current;
	switch (key.virtualKey)
	{
		case kVKeyHome: next = minimum; break;
		case kVKeyEnd: next = maximum; break;
		case kVKeyUp:
		case kVKeyPageUp:
		case kVKeySubtract: next = current > minimum ? current - 1 : minimum; break;
		case kVKeyDown:
		case kVKeyPageDown:
		case kVKeyAdd: next = current < maximum ? current + 1 : maximum; break;
		default: return false;
	}
	// At either end the number stays the same: nobody is notified, but the key still counts as
	// used and does not travel on.
	if (next != current)
		value->setValueAndNotify (next);
	return true;
}

// Finds the direction first and answers false for a foreign key, so the menu is refreshed only for
// keys that step.
bool UOptionMenu::stepMenuChoice (UMenuValue* menuValue, const UKeyCode& key)
{
	UMenuValue::ChoiceMove move = UMenuValue::kFirstChoice;
	switch (key.virtualKey)
	{
		case kVKeyHome: move = UMenuValue::kFirstChoice; break;
		case kVKeyEnd: move = UMenuValue::kLastChoice; break;
		case kVKeyUp:
		case kVKeyPageUp:
		case kVKeySubtract: move = UMenuValue::kPreviousChoice; break;
		case kVKeyDown:
		case kVKeyPageDown:
		case kVKeyAdd: move = UMenuValue::kNextChoice; break;
		default: return false;
	}
	// The entries are the menu's items, not the numbers of the value's
	// range: a tag menu's tags need not follow one another, and a step by
	// one landed on a tag naming nothing (a port menu's Down Arrow chose
	// some other port, or none) or on a separator. Values that make their
	// items as the menu opens make them for the key too.
	auto keepSelf = sharePtr<UView> (this);
	auto keepValue = sharePtr (value);
	// Has to be a named object: it keeps the refreshed items in place until the method returns,
	// through the search and the notification.
	MenuValuePopupGuard refreshed (menuValue);
	const int32 next = menuValue->findChoice (move);
	if (next != value->getValue ())
		value->setValueAndNotify (next);
	return true;
}

bool UOptionMenu::onKeyDown (const UKeyCode& key)
{
	// The base sees only the keys onKey () did not use.
	return onKey (key) || UTextDisplay::onKeyDown (key);
}

// Takes the wheel and passes other messages to the base. The wheel is answered with 1 on each
// path, even when it changes nothing.
int32 UOptionMenu::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Wheel"))
		return UTextDisplay::handleMessage (message);
	if (message->getInt ("Axis") == 2 || !value->isEnabled () || (style & (kNoWheel | kCommandMenu)) != 0)
		return 1;
	double distance = message->getFloat ("Distance");
	if (std::fabs (distance) <= 0.0001)
		return 1;
	// The sign is turned for a wheel that is not inverted: a distance of 1 gives -1 and so
	// decrements the value. A reverse range turns it once more and increments.
	double direction = message->getInt ("Inverted") != 0 ? distance : -distance;
	if ((value->getKind () & 0xF) == (int32)UValueFlags::kKindReverseRange)
		direction = -direction;
	// The step notifies others while this method is still running, so the view and the value are
	// held until the end.
	auto keepSelf = sharePtr<UView> (this);
	auto keepValue = sharePtr (value);
	// A menu value that makes its items as the menu opens makes them for
	// the step too (the wheel over a port menu did nothing).
	MenuValuePopupGuard refreshed (asMenuValue (value));
	String text;
	value->beginEdit ();
	if (direction > 0)
	{
		value->increment ();
		value->toString (text);
		// If the step landed on a separator, recognised by its text, one more step in the same
		// direction leads past it.
		if (text == UMenu::kSeparatorTitle)
			value->increment ();
	}
	else
	{
		value->decrement ();
		value->toString (text);
		if (text == UMenu::kSeparatorTitle)
			value->decrement ();
	}
	value->endEdit (false);
	return 1;
}

//------------------------------------------------------------------------
// UOptionToggle
//------------------------------------------------------------------------
UOptionToggle::UOptionToggle () = default;

// A plain value is made when none is given, since onMouseDown uses it without a test. The client
// is worked out last because sizeToFit may have changed the frame.
UOptionToggle::UOptionToggle (const URect& size, uint32 style, UValue* value, const char16* title, int32 displayWidth)
: UTextDisplay (size, style, value, title, displayWidth)
{
	if (!value)
	{
		auto own = adoptPtr (new UValue);
		setValue (own.get ());
	}
	sizeToFit (0, 0);
	updateClientRect ();
}

// Goes round the range: with 0 to 3, clicks lead from 2 to 3 and then to 0. With kDecrement they
// lead down, and from 0 to 3. A switch knows only its two ends, so going up it jumps straight to
// the maximum.
bool UOptionToggle::onMouseDown (const UPoint& where)
{
	if (!value->isEnabled ())
		return true;
	auto keepSelf = sharePtr<UView> (this);
	auto keepValue = sharePtr (value);
	// Read once before the change, so that beginEdit and endEdit stay paired whatever the
	// notification does to the value.
	const bool bracket = value->getFlag2000 ();
	if (bracket)
		value->beginEdit ();
	const int32 minimum = value->getMin ();
	const int32 maximum = value->getMax ();
	const int32 current = value->getValue ();
	if ((style & kDecrement) == 0)
	{
		if (current >= maximum)
			value->setValueAndNotify (minimum);
		else if (value->getKind () == (int32)UValueFlags::kKindSwitch)
			value->setValueAndNotify (maximum);
		else
			value->increment ();
	}
	else if (current <= minimum)
		value->setValueAndNotify (maximum);
	else
		value->decrement ();
	if (bracket)
	{
		// Shows the new text while the button is still down, as the edit ends only on release.
		invalidateRect (client);
		UController* controller = UController::instance ();
		// Holds the edit open until the button is up. Each trackStep () lets events through; with
		// no controller, or when it answers false, the loop ends early, and endEdit is still
		// reached.
		while (getMouseButtons () != 0)
			if (!controller || !controller->trackStep ())
				break;
		value->endEdit (true);
	}
	return true;
}
