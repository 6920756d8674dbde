/*
 * Lets the user pick a colour of a set from a row of swatches and keeps the choice as an index in
 * a value. A click on the face leads to openPopup, which passes the value's index to
 * chooseColorIndex; that builds a temporary view, runs it as a popup and turns the selected row
 * back into an index. Inside the view items count from 0 with the default swatch first, outside it
 * colour indices start at -1 for the default, so the conversion by one belongs in the static
 * choosers and colour lookups. The face counts its reference to the set, while the view only
 * borrows it for the run.
 */
#include "ui/controls/ucolorsetpopup.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolorset.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upolygon.h"
#include "ui/graphics/uscheme.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UColorSetView, &UView::metaClass, 0);
DEFINE_FCLASS (UColorSetPopup, &UOptionPopup::metaClass, 0);

namespace
{
// Named colours of the swatch row.
constexpr int32 kColorSetBlack = 0;
constexpr int32 kColorSetWhite = 1;
constexpr int32 kColorSetGray20 = 4;
constexpr int32 kColorSetGray50 = 7;
constexpr int32 kColorSetGray90 = 11;
constexpr int32 kColorSetBlack50 = 31;
// These two index the scheme's fonts, not the named colours: the first draws the label, the second
// measures the room for it.
constexpr int32 kColorSetLabelFont = 5;
constexpr int32 kColorSetMeasureFont = 6;

URect colorSetInset (const URect& r, int32 by)
{
	return URect (r.left + by, r.top + by, r.right - by, r.bottom - by);
}

// Smallest rectangle around both. Empty ones are not skipped: their corners count too.
URect colorSetUnion (const URect& a, const URect& b)
{
	return URect (std::min (a.left, b.left), std::min (a.top, b.top), std::max (a.right, b.right),
	              std::max (a.bottom, b.bottom));
}

} // namespace

//------------------------------------------------------------------------
// UColorSetView
//------------------------------------------------------------------------
UColorSetView::UColorSetView (int32 cellWidth, int32 cellHeight, UColorSet* set, const UColor& defaultColor,
                              CmObject* owner, bool withLabels)
    : UView (URect ()), UPopupSelector (this, FCast<UView> (owner)), colorSet (set), defaultColor (defaultColor)
{
	// A null set is treated like an empty one: only the default swatch remains.
	const int32 n = set ? set->count () : 0;
	// Three colours in 20 x 20 cells give 20 * 4 + 2 = 82, so the row is (2, 2, 82, 22). Without
	// labels the frame is then (2, 2, 86, 26): a client area of 84 x 24 with 2 pixels free around
	// the row.
	swatchRect = URect (2, 2, cellWidth * (n + 1) + 2, cellHeight + 2);
	URect joined (swatchRect);
	if (withLabels)
	{
		// Needs swatchRect, since the label row hangs from its bottom edge.
		measureLabels ();
		joined = colorSetUnion (joined, labelRect);
	}
	setFrame (URect (2, 2, joined.right + 4, joined.bottom + 4), false);
}

UColorSetView::~UColorSetView () = default;

// Takes the union of the bounds of "Default Color" and all the set's names, so the label row has
// room for the widest and the view keeps its size whichever swatch is highlighted.
void UColorSetView::measureLabels ()
{
	const UFont& font = UDelegatingScheme::current ()->getFont (kColorSetMeasureFont);
	URect bounds;
	font.getStringBounds (getTranslatedLiteral ("Default Color"), bounds);
	for (int32 i = 0; colorSet && i < colorSet->count (); i++)
	{
		String name (colorSet->getColorName (i));
		name.toWideString ();
		URect one;
		font.getStringBounds (name.text16 (), one);
		bounds = colorSetUnion (bounds, one);
	}
	const int32 width = bounds.right - bounds.left;
	const int32 height = bounds.bottom - bounds.top + 4;
	labelRect = URect (swatchRect.left, swatchRect.bottom, swatchRect.left + width, swatchRect.bottom + height);
}

int32 UColorSetView::countItems () const
{
	// 1 with a null or empty set, so getItemAt and sliceOf can divide by it.
	return (colorSet ? colorSet->count () : 0) + 1;
}

// Only x picks the item, so a point in the label row selects the swatch above it. On false, item
// is left as it was.
bool UColorSetView::getItemAt (const UPoint& where, int32& item)
{
	const URect& client = getClientRect ();
	if (where.x < client.left || where.x >= client.right || where.y < client.top || where.y >= client.bottom)
		return false;
	// A view narrower than one pixel per item has slices of no width: no
	// item, instead of a division by zero. The frame's margin right of the
	// last swatch belongs to the last item.
	const int32 slice = client.getWidth () / countItems ();
	if (slice <= 0)
		return false;
	// With two colours in cells of 20 the client is 64 wide and a slice 64 / 3 = 21; x = 63 would
	// give item 3, which is held to 2.
	item = std::min (where.x / slice, countItems () - 1);
	return true;
}

void UColorSetView::setSelectedItem (int32 item, bool update)
{
	if (!update)
		return;
	// Stored without a range check; draw and getSelection test the range themselves.
	selectedItem = item;
	if (isVisible ())
	{
		invalidate ();
		if (UWindow* window = getWindow ())
			window->redraw ();
	}
}

bool UColorSetView::getSelectedItem (int32& item) const
{
	item = selectedItem;
	return true;
}

bool UColorSetView::hitTest (const UPoint& where, int32& row, int32& column)
{
	column = 0;
	return getItemAt (where, row);
}

// Switching a highlight off is ignored: the last swatch pointed at stays selected, ringed and
// named.
void UColorSetView::setHighlight (int32 row, int32 column, bool on)
{
	if (on)
		setSelectedItem (row, true);
}

// False for -1 and for a preselected item beyond the set: index 5 in a set of three becomes item 6
// of 4.
bool UColorSetView::getSelection (int32& row, int32& column)
{
	column = 0;
	getSelectedItem (row);
	return row >= 0 && row < countItems ();
}

UColor UColorSetView::colorOf (int32 item) const
{
	return item == 0 || !colorSet ? defaultColor : colorSet->getColor (item - 1);
}

// The row is cellWidth * countItems wide, so the division returns the cell width: 80 / 4 = 20, and
// item 2 spans 42 to 62.
URect UColorSetView::sliceOf (int32 item) const
{
	const int32 width = swatchRect.getWidth () / countItems ();
	const int32 left = swatchRect.left + item * width;
	return URect (left, swatchRect.top, left + width, swatchRect.bottom);
}

void UColorSetView::draw (const URect& area)
{
	UDrawPort port (this);
	const URect& client = getClientRect ();
	const URect all (0, 0, client.getWidth (), client.getHeight ());
	port.setBrush (UBrush (kColorSetGray20));
	port.drawRect (all);
	port.setPen (UPen (kColorSetBlack50));
	port.frameRect (all);

	// Set by the loop when it meets the selected item. The label below is drawn under the same
	// range test, so it is filled in by then.
	UPoint anchor;
	for (int32 item = 0; item < countItems (); item++)
	{
		const URect slice = sliceOf (item);
		if (item == selectedItem)
		{
			// Black inset by 1 with the colour inset by 3 on top leaves a ring 2 pixels wide.
			port.setBrush (UBrush (kColorSetBlack));
			port.drawRect (colorSetInset (slice, 1));
			port.setBrush (UBrush (colorOf (item)));
			port.drawRect (colorSetInset (slice, 3));
			anchor = UPoint ((slice.left + slice.right) / 2, labelRect.top);
		}
		else
		{
			const URect swatch = colorSetInset (slice, 2);
			port.setBrush (UBrush (colorOf (item)));
			port.drawRect (swatch);
			port.setPen (UPen (kColorSetGray90));
			port.frameRect (swatch);
		}
	}

	if (selectedItem >= 0 && selectedItem < countItems () && !labelRect.isEmpty ())
	{
		String name;
		if (selectedItem == 0)
			name.assign (getTranslatedLiteral ("Default Color"));
		else
			name.assign (colorSet->getColorName (selectedItem - 1));
		name.toWideString ();
		UFont font;
		if (UScheme* scheme = getScheme ())
			font = scheme->getFont (kColorSetLabelFont);
		// The row's background is a fixed light grey whatever the skin: the
		// name is drawn in black on it, since a dark skin's light text
		// colour would leave it unreadable there.
		font.setColor (UColor (kColorSetBlack));
		port.setFont (font);
		const int32 width = port.getStringWidth (name.text16 ());
		// Centred on the anchor, kept inside the client area less 4 pixels
		// at each side.
		int32 left = anchor.x - width / 2;
		// In a client 84 wide, a name 40 wide under item 0 (anchor 12) would start at -8 and moves
		// to 4. The outer max wins for a name too wide to fit, which then starts at 4 and runs
		// over on the right.
		left = std::max (4, std::min (left, all.right - 4 - width));
		port.drawString (name.text16 (), URect (left, labelRect.top, left + width, labelRect.bottom), 1, 0);
	}
	UView::draw (area);
}

int32 UColorSetView::chooseColor (UColorSet* set, const UColor& defaultColor, const UPoint& where, CmObject* owner,
                                  int32 item, int32 cellWidth, int32 cellHeight)
{
	auto view = adoptPtr (new UColorSetView (cellWidth, cellHeight, set, defaultColor, owner, true));
	view->setSelectedItem (item, true);
	// These are used only after popup answers true; the view is held by the smart pointer until
	// the call returns.
	int32 row = -1, column = 0;
	if (!view->popup (Point (where.x, where.y), row, column))
		return item;
	return row - 1;
}

bool UColorSetView::chooseColorIndex (UColorSet* set, int32& index, const UPoint& where, const UColor& defaultColor,
                                      CmObject* owner, int32 cellWidth, int32 height)
{
	// The caller passes the height of its face, so a face 10 high still gets cells of 20 and one
	// 100 high gets 60.
	const int32 cellHeight = std::clamp (height, 20, 60);
	auto view = adoptPtr (new UColorSetView (cellWidth, cellHeight, set, defaultColor, owner, true));
	view->setSelectedItem (index + 1, true);
	int32 row = -1, column = 0;
	if (!view->popup (Point (where.x - 2, where.y - 2), row, column))
		return false;
	// Reached only on a choice, so a cancelled popup leaves the caller's index alone.
	index = row - 1;
	return true;
}

//------------------------------------------------------------------------
// UColorSetPopup
//------------------------------------------------------------------------
UColorSetPopup::UColorSetPopup (UColorSet* set, const URect& size, uint32 style, UValue* value)
    : UOptionPopup (size, style | kNoDropdown | 0x200, value, nullptr), colorSet (set)
{
	// Balanced by the release in the destructor. The set is fixed at construction, so no other
	// place has to count.
	if (colorSet)
		colorSet->addRef ();
}

UColorSetPopup::UColorSetPopup (const UColorSetPopup& other)
    : UOptionPopup (other), colorSet (other.colorSet), defaultIndex (other.defaultIndex), defaultColor (other.defaultColor)
{
	// The copy shares the set and needs its own reference, since both destructors release one.
	if (colorSet)
		colorSet->addRef ();
}

UColorSetPopup::~UColorSetPopup ()
{
	if (colorSet)
		colorSet->release ();
}

void UColorSetPopup::setDefaultColor (const UColor& color)
{
	defaultIndex = -1;
	defaultColor = color;
}

void UColorSetPopup::setDefaultIndex (int32 index)
{
	defaultIndex = index;
	// This grey is the fallback getDefaultColor returns when there is no set or the index is -1.
	defaultColor = UColor (kColorSetGray50);
}

UColor UColorSetPopup::getDefaultColor () const
{
	if (defaultIndex == -1 || !colorSet)
		return defaultColor;
	return colorSet->getColor (defaultIndex);
}

void UColorSetPopup::draw (const URect& area)
{
	UValue* shown = getValue ();
	if ((style & kHideInactive) != 0 && shown && !shown->isEnabled ())
		return;
	// A missing value counts as "no colour chosen".
	const int32 current = shown ? shown->getValue () : -1;
	UColor color;
	if (current == -1)
	{
		if ((style & kNoDefaultPaint) != 0)
			return;
		color = getDefaultColor ();
	}
	else
		color = colorSet ? colorSet->getColor (current) : defaultColor;
	UDrawPort port (this);
	const URect& client = getClientRect ();
	port.setBrush (UBrush (color));
	port.drawRect (URect (0, 0, client.getWidth (), client.getHeight ()));
	if ((style & kArrow) != 0)
	{
		UPolygon arrow;
		// On a 20 x 20 face x is 8 and y is 6: a triangle (8, 6), (12, 10), (8, 14) pointing
		// right, the side on which the popup opens.
		const int32 x = (client.getWidth () - 4) / 2;
		const int32 y = (client.getHeight () - 8) / 2;
		arrow.setStart (x, y);
		arrow.addPoint (x + 4, y + 4);
		arrow.addPoint (x, y + 8);
		arrow.addPoint (x, y);
		port.setBrush (UBrush (color.isBrighterThan (0.5f) ? kColorSetBlack : kColorSetWhite));
		port.fillPolygon (arrow);
	}
}

bool UColorSetPopup::openPopup ()
{
	if ((style & kNoPopup) != 0)
		return false;
	URect visible;
	getVisibleRect (visible);
	UPoint origin (0, 0);
	localToScreen (origin);
	// Uses the visible part of the face, so the popup sits beside what shows when the face is
	// partly clipped.
	const UPoint anchor (origin.x + visible.right, origin.y + visible.top);
	UValue* shown = getValue ();
	int32 index = shown ? shown->getValue () : -1;
	// The popup runs before shown is tested: without a value it still opens, but the choice is
	// dropped.
	if (UColorSetView::chooseColorIndex (colorSet, index, anchor, getDefaultColor (), this, kCellWidth,
	                                     getClientRect ().getHeight ())
	    && shown)
		shown->setValueAndNotify (index);
	// Tells that the popup was opened, not that a colour was chosen; a cancelled one answers true
	// as well.
	return true;
}

bool UColorSetPopup::onMouseDown (const UPoint& where)
{
	UController* controller = UController::instance ();
	// No controller counts as no modifier held, here and for "Wheel".
	if ((style & kClickWithModifier) != 0 && (!controller || controller->getModifiers () == 0))
		return false;
	return UOptionPopup::onMouseDown (where);
}

int32 UColorSetPopup::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Wheel") && (style & kWheelWithModifier) != 0)
	{
		UController* controller = UController::instance ();
		if (!controller || controller->getModifiers () == 0)
			return 0;
	}
	// Names UOptionMenu explicitly, so handling in UOptionPopup itself would be bypassed. A null
	// message also ends up here.
	return UOptionMenu::handleMessage (message);
}
